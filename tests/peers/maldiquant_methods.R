#!/usr/bin/env Rscript
## The reference's baselines, noise and peaks on a spectrum table, written at full precision
## for compare_methods.py. Run by hand (see run_methods_peer.sh); not part of the test suite.
##
## Usage: Rscript maldiquant_methods.R DATA.csv OUTDIR
## Writes, one row per point and one column per spectrum ("%.17g"): snip.csv
## (removeBaseline SNIP, iterations 100), snip_increasing.csv (decreasing = FALSE), tophat.csv
## (halfWindowSize 100), median.csv (the method's default half window, 100); noise.csv
## (estimateNoise MAD, one value per spectrum), average.csv (averageMassSpectra mean) and
## peaks.csv (index and m/z of detectPeaks(MAD, halfWindowSize 20, SNR 3) on the average).

suppressPackageStartupMessages(library(MALDIquant))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2) stop("usage: Rscript maldiquant_methods.R DATA.csv OUTDIR")
outdir <- args[2]
dir.create(outdir, showWarnings = FALSE, recursive = TRUE)

d <- read.csv(args[1], header = TRUE, check.names = FALSE, colClasses = "numeric")
x <- d[[1]]
sp <- lapply(seq_len(ncol(d) - 1), function(j) createMassSpectrum(mass = x, intensity = d[[j + 1]]))
rm(d)

put <- function(columns, file) {
  m <- do.call(cbind, columns)
  lines <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ","))
  writeLines(lines, file.path(outdir, file))
}
baselines <- function(...) lapply(sp, function(s) estimateBaseline(s, ...)[, 2])

put(baselines(method = "SNIP", iterations = 100), "snip.csv")
put(baselines(method = "SNIP", iterations = 100, decreasing = FALSE), "snip_increasing.csv")
put(baselines(method = "TopHat", halfWindowSize = 100), "tophat.csv")
put(baselines(method = "median"), "median.csv")
put(list(vapply(sp, function(s) estimateNoise(s, method = "MAD")[1, 2], 0)), "noise.csv")
avg <- averageMassSpectra(sp, method = "mean")
put(list(intensity(avg)), "average.csv")
p <- detectPeaks(avg, method = "MAD", halfWindowSize = 20, SNR = 3)
put(list(match(mass(p), mass(avg)), mass(p)), "peaks.csv")
message(sprintf("%d spectra of %d points; %d peaks on the average", length(sp), length(x), length(p)))
