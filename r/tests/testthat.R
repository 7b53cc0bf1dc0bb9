library(testthat)
library(tarnivo)

test_check("tarnivo")
