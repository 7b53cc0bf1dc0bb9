example_file <- function() system.file("extdata", "example.txt", package = "tarnivo")

# A copy of the example in a fresh folder (so projects written beside it
# are the test's own).
example_copy <- function(dir = withr_tempdir()) {
  path <- file.path(dir, "example.txt")
  file.copy(example_file(), path)
  normalizePath(path)
}

withr_tempdir <- function() {
  dir <- tempfile("tarnivo-test-")
  dir.create(dir)
  normalizePath(dir)
}

# The command-line tool to compare with: TARNIVO_CLI, or on the PATH.
tarnivo_cli <- function() {
  cli <- Sys.getenv("TARNIVO_CLI")
  if (!nzchar(cli)) cli <- Sys.which("tarnivo-cli")
  if (!nzchar(cli) || !file.exists(cli)) return("")
  unname(cli)
}

skip_without_cli <- function() {
  if (!nzchar(tarnivo_cli())) skip("tarnivo-cli not found (set TARNIVO_CLI)")
}

run_cli <- function(...) {
  out <- suppressWarnings(system2(tarnivo_cli(), c(...), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0)
    stop("tarnivo-cli ", paste(c(...), collapse = " "), " failed: ", paste(out, collapse = "\n"))
  out
}

read_bytes <- function(path) readBin(path, "raw", file.info(path)$size)

# A small data frame of places and genotypes: two groups on either side
# of x = 5 with different allele frequencies.
small_places <- function(scale = 1) {
  set.seed(11)
  n <- 24
  x <- c(runif(12, 0, 4.5), runif(12, 5.5, 10))
  y <- runif(n, 0, 10)
  data.frame(id = sprintf("s%02d", seq_len(n)), x = round(x, 1) * scale, y = round(y, 1) * scale)
}

small_genotypes <- function() {
  set.seed(12)
  left <- function(k) sample(c(100L, 102L, 104L), k, replace = TRUE, prob = c(0.7, 0.2, 0.1))
  right <- function(k) sample(c(100L, 102L, 104L), k, replace = TRUE, prob = c(0.1, 0.2, 0.7))
  cols <- lapply(1:6, function(i) c(left(12), right(12)))
  m <- do.call(cbind, cols)
  m[3, 1:2] <- NA
  m
}
