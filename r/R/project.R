# Projects (".tnv"): the files the application and tarnivo-cli open.

tarnivo_write_project <- function(map, file, genotypes = NULL) {
  map_check(map)
  file <- single_string(file, "file")
  if (is.null(genotypes)) {
    path <- map@data$path
    genotypes <- if (is.null(path) || !nzchar(path)) paste0(sub("\\.tnv$", "", file), ".txt")
  }
  absolute <- function(p) file.path(normalizePath(dirname(p), mustWork = TRUE), basename(p))
  .Call(tr_map_write_project, map@handle, absolute(file),
        if (is.null(genotypes)) NULL else absolute(single_string(genotypes, "genotypes")))
  invisible(file)
}

tarnivo_read_project <- function(file) {
  file <- single_string(file, "file")
  if (!file.exists(file)) stop("cannot open '", file, "': no such file")
  handle <- .Call(tr_map_read_project, normalizePath(file))
  data <- new_tarnivo_data(.Call(tr_map_data, handle), scale = 1)
  map_raster(handle, data, data$scale)
}

map_check <- function(map) {
  if (!methods::is(map, "TarnivoMap"))
    stop("'map' must be a map from tarnivo_map() or tarnivo_read_project()")
  if (!isTRUE(.Call(tr_valid, map@handle)))
    stop("this map belongs to an earlier R session (saved and loaded again); ",
         "compute it again or read its project")
  # terra's operations keep the class: a map changed in R is no longer the
  # computed one its handle holds.
  computed <- map_raster(map@handle, map@data, map@scale)
  if (!identical(dim(map), dim(computed)) ||
      !identical(terra::values(map), terra::values(computed)))
    stop("this map was changed in R since it was computed; use the map that ",
         "tarnivo_map() or tarnivo_read_project() gave")
}
