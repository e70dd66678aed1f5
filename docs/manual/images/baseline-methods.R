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
shown <- x <= 2000
png(args[3], width = 900, height = 420, res = 96)
par(mar = c(4, 4.5, 1, 1))
plot(x[shown], y[shown], type = "l", col = "grey55", xlab = "m/z", ylab = "intensity",
     ylim = c(0, 1.05 * max(y[shown])))
colours <- c("black", "red", "blue", "darkgreen")
for (k in seq_along(curves)) lines(x[shown], curves[[k]][shown], col = colours[k], lwd = 1.6)
legend("topright", legend = c("spectrum", names(curves)), col = c("grey55", colours),
       lwd = c(1, rep(1.6, length(curves))), bty = "n")
invisible(dev.off())
