package com.example.widgets;

import java.util.List;

/** A small widget with a label, a counter and listeners. */
public class Widget {
    public static final int MAX = 10;
    public static final String TAG = "Widget";
    public int count;
    private String label = "";

    public interface OnChangeListener {
        void onChange(Widget widget, int newCount);
    }

    public Widget(String label) {
        this.label = label;
    }

    public String getLabel() { return label; }

    public void setLabel(String label) { this.label = label; }

    public void show(int times) { count += times; }

    public void show(String message) { label = message; }

    public static Widget create() { return new Widget("new"); }

    public List<String> history() { return List.of(label); }

    @Deprecated
    public void reset() { count = 0; }
}
