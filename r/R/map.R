# The maps: computed by the library, handed back as a SpatRaster.

setOldClass("tarnivo_data")

# A two-layer SpatRaster ("bandwidth", "systemic") that keeps the
# library's map with it (for tarnivo_null and tarnivo_write_project), the
# data, the settings and the seed used.
setClass("TarnivoMap", contains = "SpatRaster",
         slots = c(handle = "externalptr", data = "tarnivo_data", settings = "character",
                   seed = "numeric", scale = "numeric", nothing = "numeric"))

tarnivo_map <- function(data, lines = 100, columns = 100, permutations = 200, level = 5,
                        max_bandwidth = NULL, precision = NULL, delta = NULL,
                        method = c("recommended", "original"),
                        resampling = NULL, streams = c("sequence", "rows"),
                        search_start = NULL,
                        geographic = FALSE, name = "my_project",
                        seed = NULL, threads = 0, progress = interactive()) {
  if (!inherits(data, "tarnivo_data")) data <- as_tarnivo_data(data)
  # The method gives the resampling and the search start; either, when
  # given, replaces the method's (as tarnivo-cli new takes them).
  method <- match.arg(method)
  original <- method == "original"
  if (is.null(resampling)) resampling <- if (original) "gene-copies" else "individuals"
  if (is.null(search_start)) search_start <- if (original) "previous" else "below-previous"
  resampling <- match.arg(resampling, c("individuals", "gene-copies"))
  streams <- match.arg(streams)
  search_start <- match.arg(search_start, c("below-previous", "previous", "maximum"))
  scale <- data$scale
  given <- c(name = single_string(name, "name"),
             lines = whole_text(lines, "lines"),
             columns = whole_text(columns, "columns"),
             permutations = whole_text(permutations, "permutations"),
             confidence = number_text(level, "level"),
             `max-bandwidth` = if (!is.null(max_bandwidth)) whole_text(max_bandwidth * scale, "max_bandwidth"),
             precision = if (!is.null(precision)) number_text(precision * scale, "precision"),
             seed = if (!is.null(seed)) whole_text(seed, "seed"),
             delta = if (!is.null(delta)) number_text(delta * scale, "delta"),
             geographic = if (isTRUE(geographic)) "1" else if (isFALSE(geographic)) "0"
                          else stop("'geographic' must be TRUE or FALSE"),
             streams = streams, resampling = resampling, `search-start` = search_start)
  handle <- .Call(tr_map_setup, data_handle(data), given)
  compute_or_interrupt(handle, threads, progress)
  map_raster(handle, data, scale)
}

# Computes the map; R's interrupt stops it after the cell in progress and
# is then raised again, R left as it was.
compute_or_interrupt <- function(handle, threads, progress) {
  status <- .Call(tr_map_compute, handle, as.integer(threads), isTRUE(progress))
  if (status == 1L) raise_interrupt(handle)
  invisible(status)
}

raise_interrupt <- function(handle) {
  info <- .Call(tr_map_info, handle)
  message("Interrupted: ", format(info$cells_done), " of ", info$lines * info$columns,
          " cells computed.")
  condition <- structure(class = c("interrupt", "condition"),
                         list(message = "interrupted", call = NULL))
  signalCondition(condition)
  invokeRestart("abort")
}

# The SpatRaster of a map handle: cell centres on the grid points, north
# up, in the units the data came in.
map_raster <- function(handle, data, scale) {
  info <- .Call(tr_map_info, handle)
  lines <- info$lines
  columns <- info$columns
  xs <- info$x / scale
  ys <- info$y / scale
  step <- function(p) if (length(p) < 2) 0 else (p[length(p)] - p[1]) / (length(p) - 1)
  sx <- step(xs)
  sy <- step(ys)
  if (!(sx > 0)) sx <- if (sy > 0) sy else 1
  if (!(sy > 0)) sy <- sx
  xmin <- xs[1] - sx / 2
  ymax <- ys[lines] + sy / 2
  r <- terra::rast(nrows = lines, ncols = columns, nlyrs = 2,
                   xmin = xmin, xmax = xmin + sx * columns,
                   ymin = ymax - sy * lines, ymax = ymax, crs = "")
  # The library's grids hold values[x * lines + y] from the smallest x and
  # y; a raster's cells go row by row from the top (the largest y).
  as_cells <- function(v) {
    if (is.null(v)) return(rep(NA_real_, lines * columns))
    m <- matrix(v, nrow = lines, ncol = columns)
    as.vector(t(m[lines:1, , drop = FALSE]))
  }
  geographic <- !identical(unname(info$settings["geographic"]), "0")
  # Bandwidths are distances (km in geographic mode), the statistic a
  # change per distance: both follow the coordinates' units.
  unit <- if (geographic) 1 else scale
  bandwidth <- as_cells(info$bandwidth) / unit
  systemic <- as_cells(info$systemic) * unit
  bandwidth[is.nan(bandwidth)] <- NA
  systemic[is.nan(systemic)] <- NA
  terra::values(r) <- cbind(bandwidth, systemic)
  names(r) <- c("bandwidth", "systemic")
  if (nzchar(info$crs)) terra::crs(r) <- info$crs
  else if (!is.null(data$crs) && nzchar(data$crs)) terra::crs(r) <- data$crs
  new("TarnivoMap", r, handle = handle, data = data, settings = info$settings,
      seed = info$seed, scale = scale, nothing = info$nothing / unit)
}

whole_text <- function(value, what) {
  if (!is.numeric(value) || length(value) != 1 || !is.finite(value) || value != round(value) || value < 0)
    stop("'", what, "' must be a whole number, 0 or more")
  format(value, scientific = FALSE, trim = TRUE)
}

number_text <- function(value, what) {
  if (!is.numeric(value) || length(value) != 1 || !is.finite(value) || value < 0)
    stop("'", what, "' must be a number, 0 or more")
  trimws(formatC(value, digits = 15, format = "fg"))
}
