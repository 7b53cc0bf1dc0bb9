# Genotype data: the importers, adegenet objects, data frames.

import_formats <- c("genepop", "structure", "table", "vcf")

tarnivo_read <- function(file, coordinates = NULL, format = NULL, crs = NULL, to_crs = NULL) {
  file <- single_string(file, "file")
  if (!file.exists(file)) stop("cannot open '", file, "': no such file")
  if (!is.null(format)) format <- match.arg(format, c("genotypes", import_formats))
  extension <- tolower(sub("^.*\\.", "", sub("\\.gz$", "", basename(file))))
  imported <- !identical(format, "genotypes") &&
    (!is.null(format) || !is.null(coordinates) || !is.null(crs) || !is.null(to_crs) ||
       extension %in% c("gen", "genepop", "str", "structure", "csv", "tsv", "vcf", "bcf"))
  if (!imported) {
    if (!is.null(coordinates) || !is.null(crs) || !is.null(to_crs))
      stop("a genotype file holds its coordinates: 'coordinates', 'crs' and 'to_crs' ",
           "go with the other formats")
    handle <- .Call(tr_data_read, normalizePath(file))
  } else {
    options <- c(format = format,
                 coordinates = if (!is.null(coordinates)) normalizePath(single_string(coordinates, "coordinates")),
                 crs = if (!is.null(crs)) single_string(crs, "crs"),
                 `to-crs` = if (!is.null(to_crs)) single_string(to_crs, "to_crs"))
    handle <- .Call(tr_data_import, normalizePath(file), options)
  }
  new_tarnivo_data(handle, scale = 1)
}

as_tarnivo_data <- function(x, ...) UseMethod("as_tarnivo_data")

as_tarnivo_data.default <- function(x, ...) {
  stop("as_tarnivo_data() takes an adegenet 'genind' object or a data frame of ",
       "coordinates with a genotype matrix, not an object of class '", class(x)[1], "'")
}

as_tarnivo_data.tarnivo_data <- function(x, ...) x

as_tarnivo_data.genind <- function(x, xy = NULL, digits = NULL, crs = NULL, to_crs = NULL, ...) {
  if (!requireNamespace("adegenet", quietly = TRUE))
    stop("reading a genind object needs the adegenet package")
  ids <- adegenet::indNames(x)
  n <- length(ids)
  if (any(adegenet::ploidy(x) != 2))
    stop("Tarnivo works with diploid individuals; this object holds other ploidies")
  if (is.null(xy)) xy <- x@other$xy
  if (is.null(xy))
    stop("the genind object has no coordinates in @other$xy: give them as 'xy'")
  xy <- as.data.frame(xy)
  if (ncol(xy) < 2) stop("'xy' needs two columns: x and y (or lon and lat)")
  pop <- adegenet::pop(x)
  if (nrow(xy) == n) {
    if (!is.null(rownames(xy)) && setequal(rownames(xy), ids) && !identical(rownames(xy), as.character(seq_len(n))))
      xy <- xy[match(ids, rownames(xy)), , drop = FALSE]
  } else if (!is.null(pop) && nrow(xy) == nlevels(pop)) {
    # One location per population, as in adegenet's own data sets.
    at <- if (setequal(rownames(xy), levels(pop))) match(as.character(pop), rownames(xy))
          else as.integer(pop)
    xy <- xy[at, , drop = FALSE]
  } else {
    stop("'xy' has ", nrow(xy), " rows; it needs one per individual (", n, ")",
         if (!is.null(pop)) paste0(" or one per population (", nlevels(pop), ")"))
  }
  places <- coordinate_columns(xy)
  frame <- adegenet::genind2df(x, oneColPerAll = TRUE, usepop = FALSE)
  loci <- adegenet::locNames(x)
  alleles <- matrix(NA_integer_, n, 2L * length(loci))
  for (l in seq_along(loci)) {
    a <- as.character(frame[[2L * l - 1L]])
    b <- as.character(frame[[2L * l]])
    codes <- allele_codes(c(a, b))
    alleles[, 2L * l - 1L] <- codes[seq_len(n)]
    alleles[, 2L * l] <- codes[n + seq_len(n)]
  }
  if (is.null(crs) && places$lonlat) crs <- "EPSG:4326"
  make_data(ids, places$x, places$y, alleles, digits = digits, crs = crs, to_crs = to_crs)
}

as_tarnivo_data.data.frame <- function(x, genotypes, digits = NULL, crs = NULL, to_crs = NULL, ...) {
  if (missing(genotypes)) stop("'genotypes' is missing: one row per individual of 'x'")
  n <- nrow(x)
  ids <- if ("id" %in% names(x)) as.character(x$id) else rownames(x)
  if (identical(ids, as.character(seq_len(n)))) ids <- NULL
  places <- coordinate_columns(x)
  genotypes <- as.matrix(genotypes)
  if (nrow(genotypes) != n)
    stop("'genotypes' has ", nrow(genotypes), " rows; 'x' has ", n, " individuals")
  if (is.character(genotypes) && all(grepl("/", genotypes[!is.na(genotypes)]))) {
    # One column per locus, "a/b".
    alleles <- matrix(NA_integer_, n, 2L * ncol(genotypes))
    for (l in seq_len(ncol(genotypes))) {
      parts <- strsplit(ifelse(is.na(genotypes[, l]), "NA/NA", genotypes[, l]), "/", fixed = TRUE)
      if (any(lengths(parts) != 2))
        stop("locus ", l, ": a genotype 'a/b' holds two alleles")
      codes <- allele_codes(c(vapply(parts, `[`, "", 1), vapply(parts, `[`, "", 2)))
      alleles[, 2L * l - 1L] <- codes[seq_len(n)]
      alleles[, 2L * l] <- codes[n + seq_len(n)]
    }
  } else {
    if (ncol(genotypes) %% 2 != 0 || ncol(genotypes) == 0)
      stop("'genotypes' needs two columns per locus (or one column 'a/b' per locus); it has ",
           ncol(genotypes))
    alleles <- matrix(NA_integer_, n, ncol(genotypes))
    for (l in seq_len(ncol(genotypes) / 2)) {
      codes <- allele_codes(c(genotypes[, 2L * l - 1L], genotypes[, 2L * l]))
      alleles[, 2L * l - 1L] <- codes[seq_len(n)]
      alleles[, 2L * l] <- codes[n + seq_len(n)]
    }
  }
  if (is.null(crs) && places$lonlat) crs <- "EPSG:4326"
  make_data(ids, places$x, places$y, alleles, digits = digits, crs = crs, to_crs = to_crs)
}

# The x and y (or lon and lat) columns of a table of places.
coordinate_columns <- function(xy) {
  lower <- tolower(names(xy))
  lonlat <- FALSE
  if (all(c("x", "y") %in% lower)) {
    cols <- match(c("x", "y"), lower)
  } else if (all(c("lon", "lat") %in% lower)) {
    cols <- match(c("lon", "lat"), lower)
    lonlat <- TRUE
  } else {
    numeric_cols <- which(vapply(xy, is.numeric, TRUE))
    if (length(numeric_cols) < 2) stop("no coordinates: name two columns x and y (or lon and lat)")
    cols <- numeric_cols[1:2]
  }
  x <- as.numeric(xy[[cols[1]]])
  y <- as.numeric(xy[[cols[2]]])
  bad <- which(!is.finite(x) | !is.finite(y))
  if (length(bad))
    stop("individual ", bad[1], " has no finite coordinates", if (length(bad) > 1) paste0(" (", length(bad), " individuals in all)"))
  list(x = x, y = y, lonlat = lonlat)
}

# Allele texts or numbers to the library's codes: numbers as they are,
# other texts numbered in sorted order; NA, "", "NA", "0", "-1", "-9"
# and "." are missing (-1).
allele_codes <- function(values) {
  text <- trimws(as.character(values))
  missing <- is.na(text) | text %in% c("", "NA", "0", "-1", "-9", ".", "00", "000")
  out <- rep(-1L, length(text))
  present <- text[!missing]
  if (length(present) == 0) return(out)
  if (all(grepl("^[0-9]+$", present)) && all(as.numeric(present) <= .Machine$integer.max)) {
    out[!missing] <- as.integer(present)
  } else {
    out[!missing] <- match(present, sort(unique(present)))
  }
  out
}

# The fewest decimals (at most six) that make the coordinates whole, after
# rounding to `digits` decimals when given. The data are then handed to the
# library as whole numbers; `scale` is the power of ten they were
# multiplied by.
whole_coordinates <- function(x, y, digits = NULL) {
  v <- c(x, y)
  if (!is.null(digits)) {
    if (!is.numeric(digits) || length(digits) != 1 || digits < 0 || digits > 6 || digits != round(digits))
      stop("'digits' must be a whole number from 0 to 6")
    v <- round(v, digits)
  }
  text <- formatC(v, digits = 15, format = "fg")
  decimals <- max(0L, nchar(sub("^[^.]*\\.?", "", trimws(text))))
  if (decimals > 6) {
    # Too many decimals to be made whole: the most that fit.
    decimals <- 6L
    while (decimals > 0 && max(abs(v)) * 10^decimals > .Machine$integer.max) decimals <- decimals - 1L
    message("coordinates rounded to ", decimals, " decimals to be made whole (digits = sets ",
            "the decimals kept)")
  }
  scale <- 10^decimals
  whole <- round(v * scale)
  if (max(abs(whole)) > .Machine$integer.max)
    stop("coordinates beyond ", .Machine$integer.max,
         if (decimals > 0) paste0(" once multiplied by ", format(scale)) else "",
         ", the largest whole number a genotype file holds; use fewer decimals (digits =)")
  n <- length(x)
  list(x = whole[seq_len(n)], y = whole[n + seq_len(n)], scale = scale)
}

make_data <- function(ids, x, y, alleles, digits = NULL, crs = NULL, to_crs = NULL) {
  n <- length(x)
  if (n == 0) stop("no individuals")
  loci <- ncol(alleles) / 2
  alleles[is.na(alleles)] <- -1L
  storage.mode(alleles) <- "integer"
  options <- c(crs = if (!is.null(crs)) single_string(crs, "crs"),
               `to-crs` = if (!is.null(to_crs)) single_string(to_crs, "to_crs"))
  if (is.null(options)) {
    whole <- whole_coordinates(x, y, digits)
    x <- whole$x
    y <- whole$y
    scale <- whole$scale
  } else {
    scale <- 1  # projected by the library, or scaled by it
  }
  # The library's layout: individual after individual, the two alleles of
  # each locus in turn (the row of the matrix).
  handle <- .Call(tr_data_arrays, if (is.null(ids)) NULL else as.character(ids),
                  as.double(x), as.double(y), as.vector(t(alleles)), as.integer(loci), options)
  new_tarnivo_data(handle, scale = scale)
}

# The R object: the handle and what was read back from it.
new_tarnivo_data <- function(handle, scale) {
  info <- .Call(tr_data_info, handle)
  n <- length(info$ids)
  alleles <- matrix(info$alleles, nrow = n, byrow = TRUE)
  # The coordinates the computation uses are whole numbers; `scale` turns
  # them back into the units they were given in.
  scale <- scale * info$factor
  structure(list(handle = handle,
                 ids = info$ids,
                 x = info$x / scale, y = info$y / scale,
                 whole_x = info$x, whole_y = info$y,
                 alleles = alleles,
                 loci = info$loci,
                 scale = scale,
                 crs = info$crs,
                 path = info$path,
                 fis = info$fis, observed = info$observed, expected = info$expected),
            class = "tarnivo_data")
}

# The library handle of data, made again from the arrays when the object
# comes from an earlier R session.
data_handle <- function(data) {
  if (isTRUE(.Call(tr_valid, data$handle))) return(data$handle)
  .Call(tr_data_arrays, data$ids, as.double(data$whole_x), as.double(data$whole_y),
        as.vector(t(data$alleles)), as.integer(data$loci), NULL)
}

print.tarnivo_data <- function(x, ...) {
  s <- summary(x)
  print(s, ...)
  invisible(x)
}

summary.tarnivo_data <- function(object, ...) {
  a <- object$alleles
  per_locus <- vapply(seq_len(object$loci), function(l) {
    v <- c(a[, 2L * l - 1L], a[, 2L * l])
    length(unique(v[v != -1L]))
  }, 1L)
  structure(list(individuals = length(object$ids), loci = object$loci,
                 missing = if (length(a)) mean(a == -1L) else NA_real_,
                 fis = object$fis, observed = object$observed, expected = object$expected,
                 alleles = per_locus,
                 x = range(object$x), y = range(object$y), scale = object$scale,
                 crs = crs_name(object$crs), path = object$path),
            class = "summary.tarnivo_data")
}

print.summary.tarnivo_data <- function(x, ...) {
  cat("Tarnivo data: ", x$individuals, " individuals, ", x$loci, " loci\n", sep = "")
  cat("  missing alleles: ", format(100 * x$missing, digits = 3), " %\n", sep = "")
  cat("  alleles per locus: ", paste(range(x$alleles), collapse = " to "), "\n", sep = "")
  if (is.na(x$fis)) {
    cat("  F_IS: not defined (no locus with a genotyped individual and two alleles)\n")
  } else {
    cat("  F_IS: ", format(x$fis, digits = 3), " (heterozygosity observed ",
        format(x$observed, digits = 3), ", expected ", format(x$expected, digits = 3), ")\n", sep = "")
    if (x$fis > 0.05)
      cat("  (above 0.05: from inbreeding, or from several groups pooled in the data, the\n",
          "   Wahlund effect; resampling individuals, tarnivo_map's default, keeps the\n",
          "   test's level in such data)\n", sep = "")
  }
  cat("  x: ", format(x$x[1]), " to ", format(x$x[2]), ", y: ", format(x$y[1]), " to ",
      format(x$y[2]), sep = "")
  if (x$scale != 1) cat(" (multiplied by ", format(x$scale), " for the computation)", sep = "")
  cat("\n")
  cat("  coordinate system: ", if (nzchar(x$crs)) x$crs else "unknown", "\n", sep = "")
  if (nzchar(x$path)) cat("  genotype file: ", x$path, "\n", sep = "")
  invisible(x)
}

# The name a WKT text gives its coordinate system ("" when none).
crs_name <- function(wkt) {
  if (is.null(wkt) || !nzchar(wkt)) return("")
  name <- regmatches(wkt, regexpr("\"[^\"]*\"", wkt))
  if (length(name) == 0) "unnamed" else gsub("\"", "", name)
}

single_string <- function(x, what) {
  if (!is.character(x) || length(x) != 1 || is.na(x)) stop("'", what, "' must be a single string")
  x
}
