\name{as_tarnivo_data}
\alias{as_tarnivo_data}
\alias{as_tarnivo_data.genind}
\alias{as_tarnivo_data.data.frame}
\alias{as_tarnivo_data.default}
\alias{as_tarnivo_data.tarnivo_data}
\alias{tarnivo_data}
\alias{print.tarnivo_data}
\alias{summary.tarnivo_data}
\alias{print.summary.tarnivo_data}
\title{Genotype Data for Tarnivo}
\description{
  Makes the data of a map from an \pkg{adegenet} \code{genind} object or
  from a data frame of places with a genotype matrix; \code{print} and
  \code{summary} tell the individuals, loci, missing alleles and the
  heterozygote deficit F_IS.
}
\usage{
as_tarnivo_data(x, ...)

\method{as_tarnivo_data}{genind}(x, xy = NULL, digits = NULL, crs = NULL, to_crs = NULL, ...)

\method{as_tarnivo_data}{data.frame}(x, genotypes, digits = NULL, crs = NULL, to_crs = NULL, ...)

\method{print}{tarnivo_data}(x, ...)

\method{summary}{tarnivo_data}(object, ...)
}
\arguments{
  \item{x}{a \code{genind} object of diploid individuals, or a data frame
    with one row per individual: columns \code{x} and \code{y} (or
    \code{lon} and \code{lat}; otherwise its first two numeric columns) and,
    optionally, \code{id}.}
  \item{xy}{the places of a \code{genind} object, by default its
    \code{@other$xy}: one row per individual, or one per population (each
    individual then takes its population's place, as in \pkg{adegenet}'s
    \code{nancycats}).}
  \item{genotypes}{a matrix or data frame with one row per individual: two
    columns per locus holding the allele numbers (or texts), or one
    character column per locus holding \code{"a/b"}. \code{NA}, \code{-1},
    \code{0}, \code{-9} and \code{""} are missing alleles.}
  \item{digits}{the decimals of the coordinates to keep (0 to 6); by
    default as many as they have.}
  \item{crs, to_crs}{as for \code{\link{tarnivo_read}}; \code{lon} and
    \code{lat} columns imply \code{crs = "EPSG:4326"}.}
  \item{object}{a \code{tarnivo_data} object.}
  \item{...}{not used.}
}
\details{
  The computation works with whole-number coordinates, as a genotype file
  holds them: coordinates that are not whole numbers are multiplied by the
  smallest power of ten (at most one million) that makes them whole, as the
  importers do; the maps of \code{\link{tarnivo_map}} come back in the
  units given. Coordinates with more decimals than six are rounded, with a
  message. Alleles are told apart by their number; allele names that are
  not numbers are numbered per locus in sorted order.
}
\value{
  \code{as_tarnivo_data} returns a \code{tarnivo_data} object: a list with
  the identifiers (\code{ids}), the coordinates in the units given
  (\code{x}, \code{y}), the alleles (\code{alleles}, a matrix with two
  columns per locus, \code{-1} missing), the number of loci, the factor
  the coordinates were multiplied by (\code{scale}), the coordinate system
  as WKT (\code{crs}), the genotype file the data came from (\code{path}),
  and the heterozygote deficit (\code{fis}, with the mean observed and
  expected heterozygosities). \code{summary} returns the figures
  \code{print} shows.
}
\seealso{\code{\link{tarnivo_read}}, \code{\link{tarnivo_map}}}
\examples{
places <- data.frame(id = paste0("i", 1:6), x = c(0.5, 1, 2, 3.5, 4, 5),
                     y = c(0, 2, 1, 3, 0.5, 2))
genotypes <- matrix(c(1, 1, 2, 2, 2, 2,  1, 2, 2, 2, 2, 1,
                      3, 3, 3, 4, 4, 4,  3, 4, 4, 4, NA, 4), nrow = 6)
d <- as_tarnivo_data(places, genotypes)
d
if (requireNamespace("adegenet", quietly = TRUE)) {
  data(nancycats, package = "adegenet")
  summary(as_tarnivo_data(nancycats))
}
}
