package com.example.widgets;

/** A gauge shows a value between two bounds. */
public final class Gauge extends Widget {
    public static final double DEFAULT_MAX = 100.0;
    public static final long NEVER = Long.MIN_VALUE;
    public static final String UNIT_SEPARATOR = "'\t'";

    private double value;

    public Gauge() { super("gauge"); }

    public synchronized void setValue(double value) { this.value = value; }

    public double getValue() { return value; }

    public float[] samples(int count, boolean smooth) { return new float[count]; }
}
