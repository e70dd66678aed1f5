# The alignment benchmarks' preprocessing on the peer side: TIC, Savitzky-Golay (half window 12)
# and SNIP on every spectrum of the table IN, written as the table OUT.
# Usage: Rscript mq_align_preprocess.R IN OUT
suppressMessages(library(MALDIquant))
a <- commandArgs(TRUE)
d <- as.matrix(data.table::fread(a[1], sep = ",", header = TRUE))
x <- d[, 1]
sp <- lapply(2:ncol(d), function(j) createMassSpectrum(mass = x, intensity = d[, j]))
sp <- calibrateIntensity(sp, method = "TIC")
sp <- smoothIntensity(sp, method = "SavitzkyGolay", halfWindowSize = 12)
sp <- removeBaseline(sp, method = "SNIP")
m <- cbind(x, sapply(sp, intensity))
colnames(m) <- colnames(d)
data.table::fwrite(data.table::as.data.table(m), a[2], sep = ",")
