package com.example.widgets;

/** The colours a widget can take. */
public enum Palette {
    LIGHT, DARK;

    public int argb() { return this == LIGHT ? 0xFFFFFFFF : 0xFF000000; }
}
