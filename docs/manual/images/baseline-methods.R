## Draws images/baseline-methods.png: every baseline on the first of the 16 real spectra.
## The baselines are Veltrane's, written by bench/methods_benchmark --write OUTDIR (see
## tests/peers/run_methods_peer.sh); R only draws them.
##
## Usage: Rscript baseline-methods.R REAL16.csv OUTDIR PNG
args <- commandArgs(trailingOnly = TRUE)
d <- read.csv(args[1], header = TRUE, check.names = FALSE, colClasses = "numeric")
x <- d[[1]]
y <- d[[2]]
col1 <- function(name) read.csv(file.path(args[2], name), header = FALSE)[[1]]
curves <- list("own (window 20)" = col1("own.csv"), "SNIP (100)" = col1("snip.csv"),
               "TopHat (100)" = col1("tophat.csv"), "median (100)" = col1("median.csv"))
## Two views: 1000-2000 m/z with the peaks cut at three times the background, where the
## methods differ under peaks, and the first 60 m/z, where the background falls fastest.
colours <- c("black", "red", "blue", "darkgreen")
panel <- function(shown, title) {
  plot(x[shown], y[shown], type = "l", col = "grey55", xlab = "m/z", ylab = "intensity",
       ylim = c(0, 3 * median(y[shown])), main = title, cex.main = 0.9, font.main = 1)
  for (k in seq_along(curves)) lines(x[shown], curves[[k]][shown], col = colours[k], lwd = 1.4)
}
png(args[3], width = 900, height = 620, res = 96)
par(mfrow = c(2, 1), mar = c(4, 4.5, 1.6, 1))
panel(x <= 2000, "1000-2000 m/z (peaks cut)")
legend("topright", legend = c("spectrum", names(curves)), col = c("grey55", colours),
       lwd = c(1, rep(1.4, length(curves))), bty = "n", ncol = 5, cex = 0.85)
panel(x <= 1060, "the first 60 m/z")
invisible(dev.off())
