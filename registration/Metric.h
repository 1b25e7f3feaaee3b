#ifndef METRIC_H
#define METRIC_H

#include "RegistrationImage.h"

#include <iosfwd>

class RegistrationParameters;
class Transform;
class tovikWorkerPool;

// What every worker of a metric evaluation reads: its index, the images and
// the transform of the evaluating call (which owns them), and its slab of
// floating slices, firstSlice .. lastSlice (tovikSlabRule).
struct SlabTask {
    int index;
    const RegistrationImage<int>* reference;
    const RegistrationImage<int>* floating;
    const Transform* transform;
    int firstSlice;
    int lastSlice;

    // Task `slab` of an evaluation by threadCount threads: the images, the
    // transform and the slab's slices by the slab rule.
    void setSlab(int slab, const RegistrationImage<int>& referenceImage, const RegistrationImage<int>& floatingImage,
                 const Transform& evaluated, int threadCount);
};

// How well the floating image, seen through a transform, matches the
// reference image; larger is better for every kind.
//
// Images hold 32-bit voxels; after prepareImages every voxel is a bin index
// in [0, bins - 1]. The floating image is sampled voxel by voxel: voxel
// (x, y, z) at (x fsx, y fsy, z fsz) mm goes through
// Transform::transformPoint to reference millimetres q, and the reference is
// read at voxel coordinates (qx / rsx, qy / rsy, qz / rsz).
class Metric {
public:
    Metric();
    // Releases the base histogram (releaseHistogram).
    virtual ~Metric();

    // Reference and floating are the level images; only the transform's
    // parameters change from one call to the next within a level. What a
    // metric derives from the images once (a compact copy) is made again for
    // images of another buffer or size, and after imagesChanged.
    virtual double evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                            const Transform& transform)
        = 0;
    // Called once on the full-resolution inputs: turns both into bin images
    // in place (and more, by kind).
    virtual void prepareImages(RegistrationImage<int>& reference, RegistrationImage<int>& floating) = 0;
    virtual void configure(const RegistrationParameters& parameters) = 0;
    // Statistic tables as text; the base writes nothing.
    virtual void print(std::ostream& out) const;
    // Statistic tables of the last joint histogram; the base does nothing.
    virtual void computeStatistics();
    // The joint histogram of the last evaluation (the base: an empty image).
    virtual const RegistrationImage<double>& getJointHistogram() const;

    // Rescales an image to [0, bins - 1]: v becomes the truncation toward
    // zero of ((v - min) / (max - min)) (bins - 1) in single precision. A
    // constant image becomes 0; one already spanning exactly [0, bins - 1]
    // is left as it is. With a pool the voxels are handed to its threads in
    // bands (the same values).
    static void rescaleToBins(cimg_library::CImg<int>& image, int bins, tovikWorkerPool* pool = nullptr);

    // The metric's worker threads, for the driver's whole-image steps (the
    // input copies, the level images); null for a metric that keeps none.
    virtual tovikWorkerPool* sharedPool() const { return nullptr; }

    // Says that the images given to evaluate changed (a new level, or images
    // changed in place): what a metric keeps from one evaluation to the next
    // about them is made again.
    void imagesChanged() { ++m_imagesVersion; }

    // Frees the base histogram's samples, leaving it empty; a histogram that
    // views a buffer of someone else's (a shared image) is left as it is.
    void releaseHistogram();

protected:
    RegistrationImage<double> m_histogram;
    unsigned m_imagesVersion = 0;
};

#endif
