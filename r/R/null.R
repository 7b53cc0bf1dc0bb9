# The map-wide check: null maps with the coordinates permuted among the
# individuals.

tarnivo_null <- function(map, maps = 99, threads = 0, lines = NULL, columns = NULL,
                         fdr = 5, progress = interactive()) {
  map_check(map)
  if ((is.null(lines)) != (is.null(columns)))
    stop("a grid of its own needs both 'lines' and 'columns'")
  options <- c(lines = if (!is.null(lines)) whole_text(lines, "lines"),
               columns = if (!is.null(columns)) whole_text(columns, "columns"),
               fdr = number_text(fdr, "fdr"))
  maps <- whole_text(maps, "maps")
  status <- .Call(tr_map_null, map@handle, as.integer(maps), options, as.integer(threads),
                  isTRUE(progress))
  if (status == 1L) {
    message("Interrupted: the null maps computed so far are kept with the map; ",
            "tarnivo_null() again goes on from there.")
    signalCondition(structure(class = c("interrupt", "condition"),
                              list(message = "interrupted", call = NULL)))
    invokeRestart("abort")
  }
  v <- .Call(tr_map_null_values, map@handle)
  info <- .Call(tr_map_info, map@handle)
  own_grid <- !is.null(lines)
  cells <- if (own_grid) as.numeric(lines) * as.numeric(columns) else info$lines * info$columns
  geographic <- !identical(unname(info$settings["geographic"]), "0")
  unit <- if (geographic) 1 else map@scale
  significant <- if (!is.null(info$significant)) sum(info$significant == 1, na.rm = TRUE) else NA
  structure(list(maps = v[["maps"]], cells = cells,
                 significant_cells = v[["cells"]], median = v[["median"]] / unit,
                 hits_cells = v[["hits-cells"]], hits_median = v[["hits-median"]],
                 p_cells = v[["p-cells"]], p_median = v[["p-median"]],
                 fdr = fdr, fdr_cells = significant, own_grid = own_grid,
                 lines = if (own_grid) lines else info$lines,
                 columns = if (own_grid) columns else info$columns),
            class = "tarnivo_null")
}

print.tarnivo_null <- function(x, ...) {
  k <- format(x$maps)
  grid <- paste0(x$lines, if (x$lines == 1) " line" else " lines", " and ",
                 x$columns, if (x$columns == 1) " column" else " columns")
  cat("Map-wide check against ", k, " null maps (coordinates permuted among the individuals), ",
      if (x$own_grid) "on a grid of its own of " else "on the map's grid of ", grid, ":\n", sep = "")
  cat("  median bandwidth: ", format(x$median, digits = 15), "; null maps with a median as small or smaller: ",
      format(x$hits_median), " of ", k, "; p = ", sprintf("%.4g", x$p_median), "\n", sep = "")
  cat("  significant cells: ", format(x$significant_cells), " of ", format(x$cells),
      "; null maps with as many or more: ", format(x$hits_cells), " of ", k, "; p = ",
      sprintf("%.4g", x$p_cells), "\n", sep = "")
  if (!is.na(x$fdr_cells)) {
    cat("  cells significant at a false discovery rate of ", format(x$fdr),
        " % (Benjamini-Hochberg over the cells' p-values): ", format(x$fdr_cells), " of ",
        format(x$cells), "\n", sep = "")
  } else {
    cat("  cells: p-values cell by cell need the map's own grid\n")
  }
  cat("A small p: the map shows structure; a large p: its patches may be chance.\n")
  invisible(x)
}
