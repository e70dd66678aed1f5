#!/usr/bin/env Rscript
## R MALDIquant's warping on the inputs recalibration_benchmark writes, for
## run_recalibration_bench.sh.
##
##   Rscript recalibration_peer.R distortion DIR
##     DIR holds reference.csv (m/z,intensity), calibrants.csv, heldout.csv and distortions.csv
##     (a,b,c per copy). Each copy gets the mass axis m (1 + (a + b (m-5000) + c (m-5000)^2) 1e-6)
##     and the reference's intensities; detectPeaks (MAD, halfWindowSize 20, SNR 3),
##     determineWarpingFunctions against the calibrants (tolerance 0.002) and warpMassSpectra
##     then put it back, for each method. The held-out peaks are measured as the C++ side
##     measures them (a Gaussian fitted to the top of the nearest detected peak).
##   Rscript recalibration_peer.R speed COHORT.csv CALIBRANTS.csv REPEATS
##     Times detectPeaks + determineWarpingFunctions(method = "quadratic") + warpMassSpectra on
##     every spectrum of the cohort against the calibrants.
suppressPackageStartupMessages(library(MALDIquant))
args <- commandArgs(trailingOnly = TRUE)

## The apex of the peak at index i: the same refinement as the C++ side (climb to the local
## maximum, then a log-parabola weighted by y^2 over the points above half the top, at most 6
## on each side).
apex <- function(x, y, i) {
  n <- length(y)
  for (g in 1:8) {
    if (i < n && y[i + 1] > y[i]) i <- i + 1
    else if (i > 1 && y[i - 1] > y[i]) i <- i - 1
    else break
  }
  if (i == 1 || i == n || !(y[i] > 0)) return(x[i])
  top <- y[i]
  reach <- 1
  while (reach < 6 && i - reach - 1 >= 1 && i + reach + 1 <= n &&
         y[i - reach - 1] > 0.5 * top && y[i + reach + 1] > 0.5 * top) reach <- reach + 1
  if (!(y[i - 1] > 0) || !(y[i + 1] > 0)) return(x[i])
  j <- (i - reach):(i + reach)
  j <- j[y[j] > 0]
  span <- x[i + reach] - x[i - reach]
  t <- (x[j] - x[i]) / span
  w <- y[j]^2
  A <- cbind(1, t, t^2)
  p <- solve(crossprod(A * w, A), crossprod(A * w, log(y[j])))
  if (!(p[3] < 0)) return(x[i])
  min(max(x[i] - p[2] / (2 * p[3]) * span, x[i - 1]), x[i + 1])
}

heldOutErrors <- function(s, heldout, tolerance = 0.002) {
  pk <- detectPeaks(s, method = "MAD", halfWindowSize = 20, SNR = 3)
  idx <- match(mass(pk), mass(s))
  ap <- sort(unique(vapply(idx, function(i) apex(mass(s), intensity(s), i), 0)))
  e <- c()
  for (m in heldout) {
    if (!length(ap)) next
    best <- ap[which.min(abs(ap - m))]
    if (abs(best - m) <= tolerance * m) e <- c(e, abs(best - m) / m * 1e6)
  }
  e
}

if (args[1] == "distortion") {
  dir <- args[2]
  ref <- read.csv(file.path(dir, "reference.csv"), header = FALSE)
  cal <- scan(file.path(dir, "calibrants.csv"), quiet = TRUE)
  held <- scan(file.path(dir, "heldout.csv"), quiet = TRUE)
  d <- read.csv(file.path(dir, "distortions.csv"), header = FALSE)
  m <- ref[[1]]
  sp <- lapply(seq_len(nrow(d)), function(k) {
    t <- m - 5000
    createMassSpectrum(mass = m * (1 + (d[k, 1] + d[k, 2] * t + d[k, 3] * t^2) * 1e-6),
                       intensity = ref[[2]])
  })
  before <- unlist(lapply(sp, heldOutErrors, heldout = held))
  reference <- createMassPeaks(mass = cal, intensity = rep(1, length(cal)))
  peaks <- detectPeaks(sp, method = "MAD", halfWindowSize = 20, SNR = 3)
  for (method in c("cubic", "quadratic", "linear")) {
    w <- determineWarpingFunctions(peaks, reference = reference, tolerance = 0.002,
                                   method = method)
    warped <- warpMassSpectra(sp, w)
    after <- unlist(lapply(warped, heldOutErrors, heldout = held))
    cat(sprintf("model=%s before=%.4f after=%.4f measured=%d\n", method, median(before),
                median(after), length(after)))
  }
} else if (args[1] == "speed") {
  repeats <- as.integer(args[4])
  d <- if (requireNamespace("data.table", quietly = TRUE)) {
    data.table::fread(args[2], sep = ",", header = TRUE, data.table = FALSE, showProgress = FALSE)
  } else read.csv(args[2], header = TRUE, check.names = FALSE, colClasses = "numeric")
  x <- d[[1]]
  sp <- lapply(seq_len(ncol(d) - 1), function(j) createMassSpectrum(mass = x, intensity = d[[j + 1]]))
  rm(d); invisible(gc())
  cal <- scan(args[3], quiet = TRUE)
  reference <- createMassPeaks(mass = cal, intensity = rep(1, length(cal)))
  best <- c(Inf, Inf)
  for (r in seq_len(repeats)) {
    t0 <- proc.time()
    peaks <- detectPeaks(sp, method = "MAD", halfWindowSize = 20, SNR = 3)
    w <- determineWarpingFunctions(peaks, reference = reference, tolerance = 0.002,
                                   method = "quadratic", allowNoMatches = TRUE)
    warped <- warpMassSpectra(sp, w, emptyNoMatches = FALSE)
    t <- proc.time() - t0
    best <- pmin(best, c(t[["user.self"]] + t[["sys.self"]], t[["elapsed"]]))
  }
  cat(sprintf("op=recalibrate cpu=%.6f wall=%.6f\n", best[1], best[2]))
  cat(sprintf("info=spectra value=%d\n", length(sp)))
}
