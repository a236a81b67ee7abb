// Plain helpers of line geometry used by the measuring tools.
#pragma once

// Angle of the line from (x2, y2) to (x1, y1) in degrees, negated (rows count upwards in the layer,
// downwards on screen). A horizontal line gets the small slope of dy = 0.1 instead of 0.
double LineAngleDegrees(double x1, double y1, double x2, double y2);
