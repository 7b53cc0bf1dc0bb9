test_that("a genotype file is read with its path, loci and alleles", {
  d <- tarnivo_read(example_file())
  expect_s3_class(d, "tarnivo_data")
  lines <- strsplit(readLines(example_file()), "\t")
  expect_equal(length(d$ids), length(lines))
  expect_equal(d$loci, (length(lines[[1]]) - 3) / 2)
  expect_equal(d$ids, vapply(lines, `[`, "", 1))
  expect_equal(d$x, as.numeric(vapply(lines, `[`, "", 2)))
  expect_equal(d$alleles[2, ], as.integer(lines[[2]][-(1:3)]))
  expect_equal(d$scale, 1)
  expect_equal(d$path, normalizePath(example_file()))
  expect_output(print(d), "60 individuals, 8 loci")
  s <- summary(d)
  expect_equal(s$missing, mean(d$alleles == -1))
  expect_true(is.finite(s$fis))
})

test_that("a faulty genotype file is refused with the line named", {
  dir <- withr_tempdir()
  bad <- file.path(dir, "bad.txt")
  writeLines(c("a\t1\t2\t100\t102", "b\t3\t4\t100"), bad)
  expect_error(tarnivo_read(bad), "line number 2")
  expect_error(tarnivo_read(file.path(dir, "none.txt")), "no such file")
  expect_error(tarnivo_read(bad, crs = "EPSG:4326", format = "genotypes"), "genotype file holds")
})

test_that("a table is imported as the data frame gives the same data", {
  dir <- withr_tempdir()
  places <- small_places()
  g <- small_genotypes()
  table <- cbind(places, g)
  names(table) <- c("id", "x", "y", paste0("L", rep(seq_len(ncol(g) / 2), each = 2), c("a", "b")))
  table[is.na(table)] <- -1
  csv <- file.path(dir, "small.csv")
  write.csv(table, csv, row.names = FALSE, quote = FALSE)
  imported <- tarnivo_read(csv)
  made <- as_tarnivo_data(places, g)
  expect_equal(imported$ids, made$ids)
  expect_equal(imported$x, made$x)
  expect_equal(imported$scale, made$scale)
  expect_equal(imported$alleles, made$alleles)
})

test_that("decimal coordinates are made whole by a power of ten and given back as they were", {
  g <- small_genotypes()
  cases <- list(list(scale = 1, factor = 10),   # one decimal
                list(scale = 10, factor = 1),   # whole numbers
                list(scale = 0.01, factor = 1000))
  for (case in cases) {
    places <- small_places(case$scale)
    d <- as_tarnivo_data(places, g)
    expect_equal(d$scale, case$factor)
    expect_equal(d$x, places$x)
    expect_equal(d$whole_x, round(places$x * case$factor))
  }
  expect_message(d <- as_tarnivo_data(data.frame(x = c(1 / 3, 1, 2, 3), y = c(0, 1, 0, 1)),
                                      matrix(1L, 4, 2)), "rounded to 6 decimals")
  expect_equal(d$scale, 1e6)
  d <- as_tarnivo_data(data.frame(x = c(1 / 3, 1, 2, 3), y = c(0, 1, 0, 1)), matrix(1L, 4, 2), digits = 2)
  expect_equal(d$x, c(0.33, 1, 2, 3))
  expect_equal(d$scale, 100)
})

test_that("genotypes as 'a/b' texts, allele names and missing codes", {
  places <- data.frame(x = 1:4, y = c(2, 1, 4, 3))
  two <- matrix(c(100, 102, NA, 104,  102, 102, -1, 104), 4)
  ab <- matrix(c("100/102", "102/102", "NA/NA", "104/104"), 4)
  expect_equal(as_tarnivo_data(places, ab)$alleles, as_tarnivo_data(places, two)$alleles)
  named <- matrix(c("A", "B", "0", "C",  "B", "B", "", "C"), 4)
  expect_equal(as_tarnivo_data(places, named)$alleles,
               matrix(c(1L, 2L, -1L, 3L, 2L, 2L, -1L, 3L), 4))
  expect_equal(as_tarnivo_data(places, two)$ids, as.character(1:4))
})

test_that("data that cannot be used are refused with the reason", {
  places <- data.frame(x = 1:4, y = c(2, 1, 4, 3))
  g <- matrix(1L, 4, 2)
  cases <- list(
    list(quote(as_tarnivo_data(places)), "genotypes"),
    list(quote(as_tarnivo_data(places, matrix(1L, 3, 2))), "3 rows"),
    list(quote(as_tarnivo_data(places, matrix(1L, 4, 3))), "two columns per locus"),
    list(quote(as_tarnivo_data(data.frame(a = letters[1:4]), g)), "no coordinates"),
    list(quote(as_tarnivo_data(data.frame(x = c(1, NA, 3, 4), y = 1:4), g)), "individual 2"),
    list(quote(as_tarnivo_data(places, g, digits = 9)), "digits"),
    list(quote(as_tarnivo_data(data.frame(x = c(3e9, 1, 2, 3), y = 1:4), g)), "largest whole number"),
    list(quote(as_tarnivo_data(data.frame(id = c("a", "a", "b", "c"), places), g)), "."),
    list(quote(as_tarnivo_data(1:3)), "genind"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

test_that("a genind object gives its individuals, alleles and places", {
  skip_if_not_installed("adegenet")
  data(nancycats, package = "adegenet", envir = environment())
  expect_message(d <- as_tarnivo_data(nancycats), "decimals")
  expect_equal(length(d$ids), adegenet::nInd(nancycats))
  expect_equal(d$loci, adegenet::nLoc(nancycats))
  # One place per population: every individual at its population's.
  xy <- nancycats@other$xy
  pop <- as.character(adegenet::pop(nancycats))
  expect_equal(d$x, unname(round(xy[pop, 1], 6)))
  expect_equal(d$y, unname(round(xy[pop, 2], 6)))
  # Alleles as numbers; a missing genotype as -1 -1.
  frame <- adegenet::genind2df(nancycats, oneColPerAll = TRUE, usepop = FALSE)
  expect_equal(d$alleles[3, 1:2], as.integer(c(frame[3, 1], frame[3, 2])))
  expect_equal(d$alleles[1, 1:2], c(-1L, -1L))

  # One place per individual, given as an argument.
  places <- cbind(x = seq_len(adegenet::nInd(nancycats)) %% 20, y = seq_len(adegenet::nInd(nancycats)) %/% 20)
  d2 <- as_tarnivo_data(nancycats, xy = places)
  expect_equal(d2$x, places[, "x"])
  expect_equal(d2$scale, 1)

  no_xy <- nancycats
  no_xy@other$xy <- NULL
  expect_error(as_tarnivo_data(no_xy), "@other\\$xy")
  expect_error(as_tarnivo_data(nancycats, xy = places[1:5, ]), "one per individual")
})
