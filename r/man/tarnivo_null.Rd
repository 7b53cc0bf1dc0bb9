\name{tarnivo_null}
\alias{tarnivo_null}
\alias{print.tarnivo_null}
\title{The Map-Wide Check}
\description{
  Compares a map with null maps of the same data and settings whose
  coordinates are permuted among the individuals, as
  \command{tarnivo-cli null} does.
}
\usage{
tarnivo_null(map, maps = 99, threads = 0, lines = NULL, columns = NULL,
             fdr = 5, progress = interactive())

\method{print}{tarnivo_null}(x, ...)
}
\arguments{
  \item{map}{a complete map from \code{\link{tarnivo_map}} or
    \code{\link{tarnivo_read_project}}.}
  \item{maps}{the number of null maps.}
  \item{threads}{as for \code{\link{tarnivo_map}}.}
  \item{lines, columns}{a grid of the check's own (the map is computed again
    on it); by default the map's grid.}
  \item{fdr}{the false discovery rate of the cells, in percent.}
  \item{progress}{draw a progress bar.}
  \item{x}{a result of \code{tarnivo_null}.}
  \item{...}{not used.}
}
\value{
  A \code{tarnivo_null} object, printed as the command line reports the
  check: the number of null maps (\code{maps}), the map's significant cells
  (\code{significant_cells} of \code{cells}) and median bandwidth
  (\code{median}), the null maps with at least as many significant cells
  (\code{hits_cells}) and with a median at most as large
  (\code{hits_median}), the p-values \eqn{(1 + hits) / (maps + 1)}
  (\code{p_cells}, \code{p_median}) and, on the map's grid, the cells
  significant at the false discovery rate (\code{fdr_cells}). The result is
  kept with the map: \code{\link{tarnivo_write_project}} writes it into the
  project.
}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
m <- tarnivo_map(d, 5, 5, permutations = 20, seed = 1)
tarnivo_null(m, maps = 4)
}
