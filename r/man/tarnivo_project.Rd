\name{tarnivo_write_project}
\alias{tarnivo_write_project}
\alias{tarnivo_read_project}
\title{Projects Shared with the Application}
\description{
  Writes a map as a project file (\file{.tnv}) that the desktop application
  and \command{tarnivo-cli} open, and reads a project back as a map.
}
\usage{
tarnivo_write_project(map, file, genotypes = NULL)

tarnivo_read_project(file)
}
\arguments{
  \item{map}{a map from \code{\link{tarnivo_map}} or
    \code{tarnivo_read_project}.}
  \item{file}{the project file.}
  \item{genotypes}{the genotype file the project names. By default the file
    the data were read from, or, for data made in R, \code{file} with the
    extension \file{.txt}; the data are written there first unless the file
    already holds them (a file there with other content is refused).}
}
\details{
  The project is written through a temporary file renamed into place; for
  the same data, settings and seed it is byte for byte the file that
  \command{tarnivo-cli new} and \command{tarnivo-cli compute} write. A map
  whose computation was interrupted is written as far as it got.

  A project read back gives its maps in the units of its genotype file: for
  data whose coordinates were multiplied by a power of ten (see
  \code{\link{as_tarnivo_data}}), those are the multiplied units.
}
\value{
  \code{tarnivo_write_project} returns \code{file}, invisibly;
  \code{tarnivo_read_project} a map as \code{\link{tarnivo_map}} returns it.
}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
m <- tarnivo_map(d, 5, 5, permutations = 20, seed = 1)
file <- tempfile(fileext = ".tnv")
tarnivo_write_project(m, file)
m2 <- tarnivo_read_project(file)
all.equal(terra::values(m), terra::values(m2))
unlink(file)
}
