\name{tarnivo-package}
\alias{tarnivo-package}
\alias{tarnivo}
\docType{package}
\title{Maps of Where Allele Frequencies Change Across a Sampled Area}
\description{
  For every cell of a grid spanning the sampled locations, Tarnivo computes
  the smallest bandwidth of a Gaussian kernel at which a local gradient
  statistic of the allele frequencies is significant under a resampling test
  (the bandwidth map; small values mark places where the genetic make-up
  changes over short distances) and the statistic where that search ended
  (the systemic map). This package runs the program's own library: for the
  same data, settings and seed the maps equal, bit for bit, those of the
  desktop application and of \command{tarnivo-cli compute}.

  Data come from the program's importers (\code{\link{tarnivo_read}}), from
  \pkg{adegenet} objects or from data frames (\code{\link{as_tarnivo_data}});
  \code{\link{tarnivo_map}} computes the two maps as a \pkg{terra}
  \code{SpatRaster}, drawn by \code{\link[=plot,TarnivoMap,missing-method]{plot}};
  \code{\link{tarnivo_null}} runs the map-wide check, and
  \code{\link{tarnivo_write_project}} and \code{\link{tarnivo_read_project}}
  exchange maps with the application.
}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
m <- tarnivo_map(d, 10, 10, permutations = 50, seed = 1)
plot(m)
}
