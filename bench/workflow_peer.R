#!/usr/bin/env Rscript
## MALDIquant's standard workflow on its own 16 real spectra (data(fiedler2009subset)), as its
## vignette runs it: square root, Savitzky-Golay (half window 10), SNIP (100 iterations), TIC,
## alignment by warping (lowess; peaks by MAD, half window 20, S/N 2), peaks by MAD (half
## window 20, S/N 2), strict binning (tolerance 0.002) and the intensity matrix.
## Usage: Rscript workflow_peer.R OUTDIR
##   OUTDIR/mq_peaks.csv    m/z,<name>... one row per bin, the heights of every spectrum
##   OUTDIR/mq_found.csv    mz,found: in how many spectra each bin's peak was detected
##   OUTDIR/mq_aligned.csv  spectrum,m/z,intensity of every aligned spectrum (its own warped axis)
suppressPackageStartupMessages(library(MALDIquant))
out <- commandArgs(trailingOnly = TRUE)[1]
data(fiedler2009subset, package = "MALDIquant")
s <- fiedler2009subset
nm <- make.unique(gsub("[[:space:],]+", "_", names(s)), sep = "_")
s <- transformIntensity(s, method = "sqrt")
s <- smoothIntensity(s, method = "SavitzkyGolay", halfWindowSize = 10)
s <- removeBaseline(s, method = "SNIP", iterations = 100)
s <- calibrateIntensity(s, method = "TIC")
s <- alignSpectra(s, halfWindowSize = 20, SNR = 2, tolerance = 0.002, warpingMethod = "lowess")
p <- detectPeaks(s, method = "MAD", halfWindowSize = 20, SNR = 2)
p <- binPeaks(p, method = "strict", tolerance = 0.002)
m <- intensityMatrix(p, s)
found <- colSums(!is.na(intensityMatrix(p)))
mz <- as.numeric(colnames(m))
tab <- cbind(mz, t(m))
colnames(tab) <- c("m/z", nm)
write.csv(tab, file.path(out, "mq_peaks.csv"), row.names = FALSE, quote = FALSE)
write.csv(data.frame(mz = mz, found = found), file.path(out, "mq_found.csv"), row.names = FALSE,
          quote = FALSE)
long <- do.call(rbind, lapply(seq_along(s), function(k)
  data.frame(spectrum = k, mz = mass(s[[k]]), intensity = intensity(s[[k]]))))
write.csv(long, file.path(out, "mq_aligned.csv"), row.names = FALSE, quote = FALSE)
