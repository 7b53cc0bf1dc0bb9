# The maps computed in R are those of tarnivo-cli, bit for bit: the project
# written from R is byte for byte the one the command line writes.

cli_project <- function(genotypes, project, ...) {
  run_cli("new", genotypes, project, ...)
  run_cli("compute", project, "--threads", "2")
  project
}

# The command line's own table of both maps, as the raster's cells.
cli_table <- function(project) {
  csv <- tempfile(fileext = ".csv")
  on.exit(unlink(csv))
  run_cli("export", project, "--output", csv)
  t <- utils::read.csv(csv)
  t[order(-t$y, t$x), ]
}

expect_same_as_cli <- function(m, project, r_project) {
  expect_identical(read_bytes(r_project), read_bytes(project))
  t <- cli_table(project)
  scale <- m@scale
  expect_equal(terra::crds(m, na.rm = FALSE)[, "x"] * scale, t$x)
  expect_equal(terra::crds(m, na.rm = FALSE)[, "y"] * scale, t$y)
  expect_identical(terra::values(m)[, "bandwidth"] * scale, as.numeric(t$bandwidth))
}

test_that("the bundled example gives the command line's maps and project", {
  skip_without_cli()
  dir <- withr_tempdir()
  genotypes <- example_copy(dir)
  project <- cli_project(genotypes, file.path(dir, "cli.tnv"), "--lines", "12", "--columns", "10",
                         "--seed", "1")
  d <- tarnivo_read(genotypes)
  m <- tarnivo_map(d, lines = 12, columns = 10, seed = 1, threads = 1)
  r_project <- file.path(dir, "r.tnv")
  tarnivo_write_project(m, r_project)
  expect_same_as_cli(m, project, r_project)
  # And the command line's project read in R is the same map.
  back <- tarnivo_read_project(project)
  expect_identical(terra::values(back), terra::values(m))
  expect_equal(back@seed, m@seed)
})

test_that("data from an adegenet object give the command line's maps and project", {
  skip_without_cli()
  skip_if_not_installed("adegenet")
  dir <- withr_tempdir()
  # Built in the test: places with one decimal, alleles as texts.
  places <- small_places()
  g <- small_genotypes()
  frame <- data.frame(lapply(seq_len(ncol(g) / 2), function(l)
    ifelse(is.na(g[, 2 * l - 1]), NA, paste0(g[, 2 * l - 1], "/", g[, 2 * l]))))
  names(frame) <- paste0("loc", seq_len(ncol(frame)))
  gi <- adegenet::df2genind(frame, sep = "/", ind.names = places$id, NA.char = NA)
  gi@other$xy <- places[, c("x", "y")]
  d <- as_tarnivo_data(gi)
  expect_equal(d$scale, 10)
  m <- tarnivo_map(d, lines = 7, columns = 9, permutations = 100, resampling = "individuals",
                   seed = 17, threads = 2)
  r_project <- file.path(dir, "r.tnv")
  genotypes <- file.path(dir, "adegenet.txt")
  tarnivo_write_project(m, r_project, genotypes = genotypes)
  project <- cli_project(genotypes, file.path(dir, "cli.tnv"), "--lines", "7", "--columns", "9",
                         "--permutations", "100", "--resampling", "individuals", "--seed", "17")
  expect_same_as_cli(m, project, r_project)
})

test_that("nancycats gives the command line's maps and map-wide check", {
  skip_without_cli()
  skip_if_not_installed("adegenet")
  dir <- withr_tempdir()
  data(nancycats, package = "adegenet", envir = environment())
  d <- suppressMessages(as_tarnivo_data(nancycats))
  m <- tarnivo_map(d, lines = 5, columns = 5, permutations = 50, seed = 2)
  r_project <- file.path(dir, "r.tnv")
  genotypes <- file.path(dir, "nancycats.txt")
  tarnivo_write_project(m, r_project, genotypes = genotypes)
  project <- cli_project(genotypes, file.path(dir, "cli.tnv"), "--lines", "5", "--columns", "5",
                         "--permutations", "50", "--seed", "2")
  expect_same_as_cli(m, project, r_project)

  check <- tarnivo_null(m, maps = 4)
  report <- run_cli("null", project, "--maps", "4")
  ours <- capture.output(print(check))
  # The lines of the report that both tell (the command line's first line
  # names the project file).
  for (key in c("significant cells:", "cells significant at"))
    expect_equal(grep(key, ours, value = TRUE, fixed = TRUE), grep(key, report, value = TRUE, fixed = TRUE))
  expect_equal(sub(".*null maps with", "", grep("median bandwidth:", ours, value = TRUE)),
               sub(".*null maps with", "", grep("median bandwidth:", report, value = TRUE)))
  tarnivo_write_project(m, r_project, genotypes = genotypes)
  expect_identical(read_bytes(r_project), read_bytes(project))
})
