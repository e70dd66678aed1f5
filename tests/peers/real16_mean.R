#!/usr/bin/env Rscript
## The mean of MALDIquant's 16 real MALDI-TOF spectra (data(fiedler2009subset), all on one mass
## axis) as two columns "mz,intensity" with every digit kept, for the recalibration tests and
## benchmark. Usage: Rscript real16_mean.R OUT.csv
suppressPackageStartupMessages(library(MALDIquant))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript real16_mean.R OUT.csv")
data(fiedler2009subset, package = "MALDIquant")
s <- fiedler2009subset
x <- mass(s[[1]])
stopifnot(all(vapply(s, function(z) identical(mass(z), x), TRUE)))
y <- rowMeans(vapply(s, intensity, numeric(length(x))))
writeLines(sprintf("%.17g,%.17g", x, y), args[1])
