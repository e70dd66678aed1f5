#!/usr/bin/env Rscript
# The 16 real MALDI-TOF spectra that ship with MALDIquant (data(fiedler2009subset)) as one table
# with a common m/z column, in the form Veltrane's tables have: header "m/z,name1,...", CR LF,
# m/z with 10 significant digits, intensities as R prints them. All 16 spectra share one axis.
# Usage: Rscript make_real16.R OUT.csv
suppressPackageStartupMessages(library(MALDIquant))
out <- commandArgs(trailingOnly = TRUE)[1]
data(fiedler2009subset, package = "MALDIquant")
s <- fiedler2009subset
x <- mass(s[[1]])
stopifnot(all(vapply(s, function(z) identical(mass(z), x), TRUE)))
nm <- make.unique(gsub("[[:space:],]+", "_", names(s)), sep = "_")
y <- vapply(s, intensity, numeric(length(x)))
lines <- c(paste(c("m/z", nm), collapse = ","),
           paste(sprintf("%.10g", x), apply(y, 1, function(r) paste(sprintf("%g", r), collapse = ",")),
                 sep = ","))
con <- file(out, "wb")
writeLines(lines, con, sep = "\r\n")
close(con)
