// Elimination-based inverse and determinant of a myMatrix<double>: pivots
// are the first non-zero (non-NaN) element of each row, no row exchanges.
#pragma once

#include "engine/my_matrix.h"

// The inverse; a copy of m, with a message on standard error, when m is
// not square ("inversion impossible: nx!=ny") or has no inverse
// ("matrice non inversible(1)" or "(2)").
myMatrix<double> inverse(const myMatrix<double>& m);
// The determinant; 0 when some row has no pivot, 0 with the message above
// when m is not square.
double determinant(const myMatrix<double>& m);
