#pragma once

// The scale that fits a picture of (width, height) into a box of (boxWidth, boxHeight): 1 when
// it fits already, else the smaller of the two ratios, all in single precision.
float _calculateInSampleSize(float boxWidth, float boxHeight, double width, double height);
