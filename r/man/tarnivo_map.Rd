\name{tarnivo_map}
\alias{tarnivo_map}
\alias{TarnivoMap-class}
\title{Compute the Bandwidth and Systemic Maps}
\description{
  Computes the two maps of the data over a grid of \code{lines} by
  \code{columns} points with the program's settings, their defaults those of
  a new project (the maximum bandwidth, precision, delta and seed derived
  from the sampled locations).
}
\usage{
tarnivo_map(data, lines = 100, columns = 100, permutations = 200, level = 5,
            max_bandwidth = NULL, precision = NULL, delta = NULL,
            method = c("recommended", "original"),
            resampling = NULL, streams = c("sequence", "rows"),
            search_start = NULL,
            geographic = FALSE, name = "my_project",
            seed = NULL, threads = 0, progress = interactive())
}
\arguments{
  \item{data}{a \code{tarnivo_data} object, or anything
    \code{\link{as_tarnivo_data}} takes.}
  \item{lines, columns}{grid points along Y and along X (at least 2 each).}
  \item{permutations}{resamples per test.}
  \item{level}{the significance level in percent (the program's
    "Confidence level (\%)": 5 means 5 \%).}
  \item{max_bandwidth, precision}{the largest bandwidth searched and the
    step of the search, in the units of the coordinates; \code{NULL}: derived
    from the sampled locations.}
  \item{delta}{kept with the project (it does not change the maps);
    \code{NULL}: derived from the data.}
  \item{method}{\code{"recommended"} (the default of new projects): whole
    individuals resampled, and each cell's search started one step below the
    previous cell's result but never below the precision.
    \code{"original"}: the method as first published, gene copies resampled
    and the search started down to 0, to reproduce maps made with it; on
    data with a heterozygote deficit its test finds structure too often, and
    its maps can show stripes of 0 and the precision.}
  \item{resampling}{what a resample permutes: \code{"individuals"} (which
    keeps the test's level in data with a heterozygote deficit) or
    \code{"gene-copies"}; \code{NULL}: the method's.}
  \item{streams}{one random sequence through the map, or one stream per grid
    row (other maps, each reproducible).}
  \item{search_start}{where a cell's bandwidth search starts:
    \code{"below-previous"} (one step below the previous cell's result, never
    below the precision), \code{"previous"} (down to 0) or \code{"maximum"}
    (the maximum bandwidth); \code{NULL}: the method's.}
  \item{geographic}{\code{TRUE}: the coordinates are longitudes (x) and
    latitudes (y) in degrees, bandwidths in km.}
  \item{name}{the project name.}
  \item{seed}{the random seed; \code{NULL} the one derived from the data,
    \code{0} one drawn from the clock (the seed used is kept with the map).}
  \item{threads}{0: every core R may use; 1: one; N: at most N. The maps do
    not depend on it.}
  \item{progress}{draw a progress bar (by default when R is interactive).}
}
\details{
  For the same data, settings and seed the maps equal those of
  \command{tarnivo-cli compute} and of the desktop application bit for bit,
  whatever the number of threads. R's interrupt (Ctrl-C) stops the
  computation after the cell in progress and returns to the prompt.
}
\value{
  A \code{TarnivoMap}: a \pkg{terra} \code{SpatRaster} with the layers
  \code{"bandwidth"} (where no bandwidth up to the maximum is significant it
  holds the "nothing significant" value, the precision plus the maximum
  bandwidth) and \code{"systemic"}, cells centred on the grid points, north
  up, in the units the coordinates were given in, with the coordinate system
  when it is known; cells not computed are \code{NA}. Its slots keep the
  settings as the project file holds them (\code{@settings}, a named
  character vector), the seed used (\code{@seed}), the "nothing
  significant" value (\code{@nothing}), the data (\code{@data}) and the
  factor the coordinates were multiplied by (\code{@scale}).
}
\seealso{\code{\link[=plot,TarnivoMap,missing-method]{plot}},
  \code{\link{tarnivo_null}}, \code{\link{tarnivo_write_project}}}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
m <- tarnivo_map(d, 10, 10, permutations = 50, seed = 1)
m
m@seed
m@settings[c("max-bandwidth", "precision")]
}
