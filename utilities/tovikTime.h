#ifndef TOVIKTIME_H
#define TOVIKTIME_H

// Wall-clock time in seconds, as a double.
//
// The value counts seconds since 1 January 1601 UTC (the epoch of the
// 100-nanosecond system time the frame-rate counter was written against),
// so differences of two calls give elapsed wall time; it grows by about 1.0
// per second. Never fails. Only differences are meaningful to callers.
double getTimeSeconds();

// Processor time used by every thread of this process so far, in seconds:
// on a loaded machine the steadier figure for what a piece of work costs.
double getProcessorSeconds();

#endif
