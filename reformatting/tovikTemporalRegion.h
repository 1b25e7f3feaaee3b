#ifndef TOVIKTEMPORALREGION_H
#define TOVIKTEMPORALREGION_H

// The temporal region of the head surface, in the spherical angles that the
// head-surface builder stores in every vertex (VertexGeometry float 9, the
// azimuth in [0, 360), and float 10, the polar angle, 0 at the top of the
// head and 180 at the bottom; whole degrees, seen from the sphere's centre).
//
// The region is the azimuth sector minAzimuth .. maxAzimuth below the polar
// angle minPolar. The sector is the shorter of the two arcs between the two
// bounding azimuths, so it may run through 0: picks at 350 and 10 degrees
// give 350 .. 370, the 20 degrees about the front, not the rest of the head.
// Every azimuth test therefore goes through unwrap(), which writes an
// azimuth within 180 degrees of the sector's middle; the flank strips beside
// the sector and the angular distances of the temporal fitting are measured
// in those unwrapped degrees too.

class tovikTemporalRegion {
public:
    float minAzimuth = 0.0f; // degrees, in [0, 360)
    float maxAzimuth = 0.0f; // degrees, minAzimuth <= maxAzimuth <= minAzimuth + 180
    float minPolar = 0.0f; // degrees; the region runs from here down to 180

    // The region bounded by two surface vertices: the shorter arc between
    // their azimuths (the plain min .. max when they are exactly 180 apart),
    // from 5 degrees above the higher of the two (the smaller polar angle)
    // down to the bottom.
    static tovikTemporalRegion fromBoundingAngles(float azimuthA, float polarA, float azimuthB, float polarB);

    // The azimuth (degrees, any value) moved by whole turns to lie within
    // 180 degrees of the sector's middle: in [middle - 180, middle + 180).
    float unwrap(float azimuth) const;

    // minAzimuth <= azimuth <= maxAzimuth, and minPolar <= polar <= 180.
    bool contains(float azimuth, float polar) const;
    // minAzimuth < azimuth < maxAzimuth (unwrapped).
    bool strictlyInsideSector(float azimuth) const;
};

#endif
