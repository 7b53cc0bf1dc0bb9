// Dense matrix with value semantics: nx rows, ny columns, one storage array
// per row. Used with double (all numeric work) and int (allele codes).
#pragma once

#include <cmath>
#include <iostream>
#include <utility>

template <typename T>
class myMatrix {
public:
    int nx;
    int ny;
    T** data;

    myMatrix() : nx(1), ny(1), data(nullptr) { allocate(T(0)); }

    myMatrix(int rows, int columns, T initial) : nx(rows), ny(columns), data(nullptr) {
        allocate(initial);
    }

    myMatrix(const myMatrix& other) : nx(other.nx), ny(other.ny), data(nullptr) {
        copyFrom(other);
    }

    myMatrix(myMatrix&& other) noexcept : nx(other.nx), ny(other.ny), data(other.data) {
        other.nx = 0;
        other.ny = 0;
        other.data = nullptr;
    }

    myMatrix& operator=(const myMatrix& other) {
        if (this != &other) {
            release();
            nx = other.nx;
            ny = other.ny;
            copyFrom(other);
        }
        return *this;
    }

    myMatrix& operator=(myMatrix&& other) noexcept {
        if (this != &other) {
            release();
            nx = other.nx;
            ny = other.ny;
            data = other.data;
            other.nx = 0;
            other.ny = 0;
            other.data = nullptr;
        }
        return *this;
    }

    ~myMatrix() { release(); }

    bool hasStorage() const { return data != nullptr; }

    T& operator()(int i, int j) { return data[i][j]; }
    const T& operator()(int i, int j) const { return data[i][j]; }

    myMatrix Column(int j) const;
    myMatrix DistinctValues() const;
    T Max() const;
    T Min() const;

private:
    void allocate(T initial) {
        if (nx <= 0 || ny <= 0) {
            data = nullptr;
            return;
        }
        data = new T*[nx];
        for (int i = 0; i < nx; ++i) {
            data[i] = new T[ny];
            for (int j = 0; j < ny; ++j) data[i][j] = initial;
        }
    }

    void copyFrom(const myMatrix& other) {
        if (other.data == nullptr || nx <= 0 || ny <= 0) {
            data = nullptr;
            return;
        }
        data = new T*[nx];
        for (int i = 0; i < nx; ++i) {
            data[i] = new T[ny];
            for (int j = 0; j < ny; ++j) data[i][j] = other.data[i][j];
        }
    }

    void release() {
        if (data != nullptr) {
            for (int i = 0; i < nx; ++i) delete[] data[i];
            delete[] data;
            data = nullptr;
        }
    }
};

// Multiplication R = A * B; on a shape mismatch writes
// "dimensions incompatibles" (no line end) and returns a copy of A.
myMatrix<double> operator*(const myMatrix<double>& a, const myMatrix<double>& b);

// Each row on its own line, every element followed by one space, the
// stream's default ("%g", six significant digits) formatting; flushed.
std::ostream& operator<<(std::ostream& out, const myMatrix<double>& m);

template <>
myMatrix<double> myMatrix<double>::Column(int j) const;
template <>
myMatrix<double> myMatrix<double>::DistinctValues() const;
template <>
double myMatrix<double>::Max() const;
template <>
double myMatrix<double>::Min() const;
