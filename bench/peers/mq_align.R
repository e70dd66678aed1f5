# MALDIquant's alignSpectra timed on the preprocessed table IN; prints one step= line.
# Usage: Rscript mq_align.R IN
suppressMessages(library(MALDIquant))
d <- as.matrix(data.table::fread(commandArgs(TRUE)[1], sep = ",", header = TRUE))
x <- d[, 1]
sp <- lapply(2:ncol(d), function(j) createMassSpectrum(mass = x, intensity = d[, j]))
t0 <- proc.time()
al <- alignSpectra(sp, halfWindowSize = 10, SNR = 3, tolerance = 0.002, warpingMethod = "lowess")
t <- proc.time() - t0
cat(sprintf("step=mq_align seconds=%.3f cpu=%.3f\n", t[["elapsed"]], t[["user.self"]] + t[["sys.self"]]))
