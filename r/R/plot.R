# Drawing a map as the program draws it: its colour ramp (green through
# yellow to a pale grey-white), small bandwidths at the pale end, cells not
# computed in grey, the "nothing significant" value named in the legend.

# The ramp at t in 0 .. 1, the colours of the map windows and figures.
ramp_colour <- function(t) {
  t <- pmin(1, pmax(0, ifelse(is.na(t), 0, t)))
  e <- t - 0.5
  low <- t < 0.5
  red <- ifelse(low, t * 460, e * 24 + 230)
  green <- ifelse(low, t * 128 + 166, e * e * 256 + 177)
  blue <- ifelse(low, 0, e * 484)
  grDevices::rgb(trunc(red), trunc(green), trunc(blue), maxColorValue = 255)
}

not_computed_colour <- grDevices::rgb(160, 160, 160, maxColorValue = 255)

# The value range a scale spans, and its note.
colour_scale <- function(values, scale) {
  values <- sort(values[is.finite(values)])
  if (length(values) == 0) return(list(kind = "full", low = 0, high = 0, note = ""))
  s <- list(kind = scale, low = values[1], high = values[length(values)], note = "")
  if (scale == "percentile") {
    q <- function(p) {
      at <- p * (length(values) - 1)
      i <- floor(at)
      j <- min(i + 1, length(values) - 1)
      values[i + 1] + (at - i) * (values[j + 1] - values[i + 1])
    }
    lo <- q(0.02)
    hi <- q(0.98)
    if (hi > lo) {
      s$low <- lo
      s$high <- hi
      s$note <- paste0("2nd-98th percentile; ", sum(values < lo) + sum(values > hi),
                       " cells beyond shown at the ends")
    } else {
      s$kind <- "full"
      s$note <- "full range (the 2nd and 98th percentiles are equal)"
    }
  } else if (scale == "log") {
    positive <- values[values > 0]
    if (length(positive) == 0) {
      s$kind <- "full"
      s$note <- "linear scale: no value above 0 for a logarithmic one"
    } else {
      s$low <- positive[1]
      s$note <- "logarithmic scale"
      below <- sum(values <= 0)
      if (below > 0) s$note <- paste0(s$note, "; ", below, " cells at 0 or below shown at the low end")
    }
  }
  s
}

# The place of values between the scale's low (0) and high (1), clamped.
scale_position <- function(s, v) {
  p <- if (s$kind == "log") {
    if (s$high > s$low) (log10(pmax(v, s$low)) - log10(s$low)) / (log10(s$high) - log10(s$low)) else 0.5
  } else {
    if (s$high > s$low) (v - s$low) / (s$high - s$low) else rep(0.5, length(v))
  }
  pmin(1, pmax(0, p))
}

setMethod("plot", signature(x = "TarnivoMap", y = "missing"),
          function(x, y, map = c("bandwidth", "systemic"), scale = c("full", "percentile", "log"),
                   points = FALSE, ...) {
  map <- match.arg(map)
  scale <- match.arg(scale)
  # A plain SpatRaster: terra's own methods draw it.
  layer <- methods::as(x, "SpatRaster", strict = TRUE)[[map]]
  values <- terra::values(layer, mat = FALSE)
  s <- colour_scale(values, scale)
  inverted <- map == "bandwidth"
  # Colours by position on the scale: 256 classes from the low end.
  position <- scale_position(s, values)
  steps <- 256
  classes <- ifelse(is.na(values), NA, pmin(steps - 1, floor(position * steps)))
  shown <- terra::rast(layer)
  terra::values(shown) <- classes
  t <- (seq_len(steps) - 0.5) / steps
  colours <- ramp_colour(if (inverted) 1 - t else t)
  geographic <- !identical(unname(x@settings["geographic"]), "0")
  units <- if (geographic) "km" else "coordinate units"
  legend_title <- if (map == "systemic") "Systemic statistic" else paste0("Bandwidth (", units, ")")
  # The program's title; an em dash where the device has one (not in the
  # PDF and PostScript devices' 8-bit fonts).
  if (grDevices::dev.cur() == 1) grDevices::dev.new()
  dash <- if (names(grDevices::dev.cur()) %in% c("pdf", "postscript")) " - " else " \u2014 "
  title <- paste0(if (map == "bandwidth") "Bandwidth map" else "Systemic map", dash,
                  x@settings[["name"]])
  ticks <- if (s$kind == "log" && s$high > s$low) {
    k <- seq(ceiling(log10(s$low) - 1e-9), floor(log10(s$high) + 1e-9))
    tk <- 10^k
    if (length(tk) < 3) {
      tk <- as.vector(outer(c(1, 2, 5), 10^seq(min(k) - 1, max(k)), "*"))
      tk <- tk[tk >= s$low * (1 - 1e-12) & tk <= s$high * (1 + 1e-12)]
    }
    tk
  } else if (s$high > s$low) pretty(c(s$low, s$high), 5) else s$low
  ticks <- ticks[ticks >= s$low - 1e-9 * abs(s$low) & ticks <= s$high + 1e-9 * abs(s$high)]
  at <- scale_position(s, ticks) * steps
  terra::plot(shown, col = colours, type = "continuous", range = c(0, steps), colNA = not_computed_colour,
              main = title,
              xlab = if (geographic) "Longitude (degrees)" else "X (coordinate units)",
              ylab = if (geographic) "Latitude (degrees)" else "Y (coordinate units)",
              plg = list(at = at, labels = format(ticks, trim = TRUE, digits = 6), title = legend_title, title.cex = 0.8),
              mar = c(7.1, 4.1, 2.6, 7.1), ...)
  # What the legend must tell beside its ramp, in a line below the map.
  notes <- c(if (map == "bandwidth") "small: the genetic make-up changes over short distances",
             if (map == "bandwidth") paste0("nothing significant: ", format(x@nothing, digits = 6)),
             if (nzchar(s$note)) strsplit(s$note, "; ", fixed = TRUE)[[1]])
  usr <- graphics::par("usr")
  graphics::legend(x = usr[1], y = usr[3] - 0.13 * (usr[4] - usr[3]), yjust = 1, xjust = 0,
                   legend = c("not computed", notes), fill = c(not_computed_colour, rep(NA, length(notes))),
                   border = c("black", rep(NA, length(notes))), bty = "n", xpd = NA, cex = 0.75,
                   ncol = 2)
  if (isTRUE(points)) {
    graphics::points(x@data$x, x@data$y, pch = 19, cex = 0.4, col = "black")
  }
  invisible(x)
})
