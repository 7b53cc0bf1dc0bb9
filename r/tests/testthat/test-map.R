test_that("a map is a two-layer SpatRaster with its cells on the grid points", {
  d <- tarnivo_read(example_file())
  m <- tarnivo_map(d, lines = 6, columns = 5, permutations = 50, seed = 3)
  expect_true(methods::is(m, "SpatRaster"))
  expect_equal(names(m), c("bandwidth", "systemic"))
  expect_equal(dim(m), c(6, 5, 2))
  expect_equal(m@seed, 3)
  expect_equal(unname(m@settings[c("lines", "columns", "permutations", "confidence", "seed")]),
               c("6", "5", "50", "5", "3"))
  # The grid spans the sampled area: its outer points on the extreme places.
  expect_equal(terra::xFromCol(m, c(1, 5)), range(d$x))
  expect_equal(terra::yFromRow(m, c(6, 1)), range(d$y))
  v <- terra::values(m)
  expect_false(anyNA(v))
  expect_true(all(v[, "bandwidth"] > 0 & v[, "bandwidth"] <= m@nothing))
})

test_that("a map takes the recommended method unless the original is asked for", {
  d <- tarnivo_read(example_file())
  methods <- list(
    list(args = list(), resampling = "individuals", start = "below-previous"),
    list(args = list(method = "original"), resampling = "gene-copies", start = "previous"),
    list(args = list(method = "original", resampling = "individuals"),
         resampling = "individuals", start = "previous"),
    list(args = list(search_start = "maximum"), resampling = "individuals", start = "maximum"))
  for (k in methods) {
    m <- do.call(tarnivo_map, c(list(d, 4, 4, permutations = 20, seed = 2), k$args))
    expect_equal(unname(m@settings[c("resampling", "search-start")]), c(k$resampling, k$start))
  }
  expect_error(tarnivo_map(d, method = "newest"), "should be one of")
})

test_that("threads and repeated runs give the same maps", {
  d <- tarnivo_read(example_file())
  one <- tarnivo_map(d, 5, 5, permutations = 40, seed = 9, threads = 1)
  two <- tarnivo_map(d, 5, 5, permutations = 40, seed = 9, threads = 2)
  expect_identical(terra::values(one), terra::values(two))
  other <- tarnivo_map(d, 5, 5, permutations = 40, seed = 10, threads = 2)
  expect_false(identical(terra::values(one), terra::values(other)))
})

test_that("maps come back in the units the coordinates were given in", {
  g <- small_genotypes()
  whole <- as_tarnivo_data(small_places(10), g)   # whole numbers
  tenth <- as_tarnivo_data(small_places(1), g)    # the same places / 10
  expect_equal(c(whole$scale, tenth$scale), c(1, 10))
  a <- tarnivo_map(whole, 4, 4, permutations = 30, seed = 5)
  b <- tarnivo_map(tenth, 4, 4, permutations = 30, seed = 5)
  expect_equal(as.vector(terra::ext(b)), as.vector(terra::ext(a)) / 10)
  expect_equal(terra::values(b)[, "bandwidth"], terra::values(a)[, "bandwidth"] / 10)
  expect_equal(terra::values(b)[, "systemic"], terra::values(a)[, "systemic"] * 10)
  expect_equal(b@nothing, a@nothing / 10)
  # A maximum bandwidth and precision given in the data's units.
  c <- tarnivo_map(tenth, 4, 4, permutations = 30, seed = 5, max_bandwidth = 8, precision = 0.5)
  expect_equal(unname(c@settings[c("max-bandwidth", "precision")]), c("80", "5"))
  expect_equal(c@nothing, 8.5)
})

test_that("settings the program refuses stop with its reason", {
  d <- tarnivo_read(example_file())
  expect_error(tarnivo_map(d, lines = 1, columns = 5), "line")
  expect_error(tarnivo_map(d, lines = 2.5), "whole number")
  expect_error(tarnivo_map(d, permutations = -1), "whole number")
  expect_error(tarnivo_map(d, resampling = "alleles"), "should be one of")
  expect_error(tarnivo_map(d, geographic = NA), "TRUE or FALSE")
  same <- as_tarnivo_data(data.frame(x = rep(1, 4), y = rep(2, 4)), matrix(1:8, 4))
  expect_error(tarnivo_map(same, 3, 3), ".")
})

test_that("R's interrupt stops the computation within a cell and leaves R usable", {
  skip_on_os("windows")
  d <- tarnivo_read(example_file())
  started <- Sys.time()
  expect_message(outcome <- tryCatch({
    system(paste("sh -c 'sleep 1; kill -INT", Sys.getpid(), "' &"))
    tarnivo_map(d, 100, 100, permutations = 200, seed = 1, progress = FALSE)
    "finished"
  }, interrupt = function(e) "interrupted"), "Interrupted: [0-9]+ of 10000 cells computed")
  expect_equal(outcome, "interrupted")
  # It stopped long before a 100 x 100 map could be done.
  expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 30)
  m <- tarnivo_map(d, 3, 3, permutations = 20, seed = 1)
  expect_false(anyNA(terra::values(m)))
})

test_that("every map and scale is drawn", {
  d <- tarnivo_read(example_file())
  m <- tarnivo_map(d, 6, 6, permutations = 30, seed = 2)
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  for (map in c("bandwidth", "systemic"))
    for (scale in c("full", "percentile", "log"))
      expect_invisible(plot(m, map = map, scale = scale, points = TRUE))
  expect_error(plot(m, map = "other"), "should be one of")
})

test_that("the program's colour ramp", {
  # The map window's colours at 0, 0.25, 0.5, 0.75 and 1; clamped outside.
  expect_equal(tarnivo:::ramp_colour(c(0, 0.25, 0.5, 0.75, 1, -1, 2, NA)),
               c("#00A600", "#73C600", "#E6B100", "#ECC179", "#F2F1F2", "#00A600", "#F2F1F2", "#00A600"))
  s <- tarnivo:::colour_scale(c(1:98, 1000, -5, NA), "percentile")
  expect_match(s$note, "2nd-98th percentile")
  expect_true(s$low > -5 && s$high < 1000)
  expect_equal(tarnivo:::colour_scale(c(-1, 0), "log")$kind, "full")
})
