\name{tarnivo_read}
\alias{tarnivo_read}
\title{Read Genotypes from a File}
\description{
  Reads a genotype file, or genotypes in another format through the
  program's importers (GENEPOP, STRUCTURE, CSV/TSV tables, VCF/BCF), with
  the checks and messages of the application and \command{tarnivo-cli}.
}
\usage{
tarnivo_read(file, coordinates = NULL, format = NULL, crs = NULL, to_crs = NULL)
}
\arguments{
  \item{file}{the file to read.}
  \item{coordinates}{a CSV/TSV table whose header names \code{id} and
    \code{x}, \code{y} (or \code{lon}, \code{lat}): the sampling places,
    matched by identifier.}
  \item{format}{\code{"genotypes"} (Tarnivo's genotype file),
    \code{"genepop"}, \code{"structure"}, \code{"table"} or \code{"vcf"};
    by default told from the file's extension and content.}
  \item{crs}{the coordinate system of the coordinates, \code{"EPSG:CODE"};
    longitudes and latitudes (\code{"EPSG:4326"}) are projected to metres in
    the UTM zone of the data's centre.}
  \item{to_crs}{the system to project to, \code{"EPSG:CODE"} or \code{"utm"}.}
}
\details{
  A genotype file (one TAB-separated line per individual: identifier, X, Y,
  two alleles per locus, \code{-1} for a missing allele) is read as it is,
  its coordinate system from the \file{.prj} file beside it. The other
  formats are read as \command{tarnivo-cli import} reads them, without
  writing anything; coordinates that are not whole numbers are multiplied
  by the smallest power of ten that makes them whole, and the maps come back
  in the units given.
}
\value{A \code{tarnivo_data} object (see \code{\link{as_tarnivo_data}}).}
\seealso{\code{\link{as_tarnivo_data}}, \code{\link{tarnivo_map}}}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
d
summary(d)$fis
}
