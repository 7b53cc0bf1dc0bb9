\name{plot,TarnivoMap,missing-method}
\alias{plot,TarnivoMap,missing-method}
\docType{methods}
\title{Draw a Map}
\description{
  Draws one map with the program's conventions: its colour ramp from green
  through yellow to a pale grey-white, small bandwidths (places where the
  genetic make-up changes over short distances) at the pale end, the
  legend's values, cells not computed in grey, the "nothing significant"
  value named; north up, the study area's shape kept.
}
\usage{
\S4method{plot}{TarnivoMap,missing}(x, y, map = c("bandwidth", "systemic"),
     scale = c("full", "percentile", "log"), points = FALSE, ...)
}
\arguments{
  \item{x}{a map from \code{\link{tarnivo_map}} or
    \code{\link{tarnivo_read_project}}.}
  \item{y}{not used.}
  \item{map}{the layer to draw.}
  \item{scale}{the values the ramp spans: all of them, the 2nd to 98th
    percentile (values beyond at the ends), or a logarithmic scale.}
  \item{points}{add the sampled locations.}
  \item{...}{passed to \pkg{terra}'s \code{plot}.}
}
\value{\code{x}, invisibly.}
\examples{
d <- tarnivo_read(system.file("extdata", "example.txt", package = "tarnivo"))
m <- tarnivo_map(d, 10, 10, permutations = 50, seed = 1)
plot(m, points = TRUE)
plot(m, "systemic", scale = "percentile")
}
