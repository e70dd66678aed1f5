# The reference results of the cohort analysis on MALDIquant's 16 real spectra, for
# CohortPeer_test.cpp: the preprocessed spectra both sides start from, the per-spectrum peaks,
# the strict and relaxed bins, the class-wise frequency filter, the filled intensity matrix, the class
# tests and the PCA, all written with 17 significant digits.
#
#   Rscript cohort_reference.R OUTDIR
#
# Exits with status 3 when MALDIquant is not installed (the test is then skipped).
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
if (!suppressMessages(requireNamespace("MALDIquant", quietly = TRUE))) quit(status = 3)
suppressMessages(library(MALDIquant))
dir.create(out, showWarnings = FALSE, recursive = TRUE)
f17 <- function(v) ifelse(is.na(v), "NA", sprintf("%.17g", v))
put <- function(df, name) {
    lines <- c(paste(names(df), collapse = ","),
               apply(df, 1, function(r) paste(r, collapse = ",")))
    writeLines(lines, file.path(out, name))
}

data(fiedler2009subset, package = "MALDIquant")
s <- fiedler2009subset
s <- transformIntensity(s, method = "sqrt")
s <- smoothIntensity(s, method = "SavitzkyGolay", halfWindowSize = 10)
s <- removeBaseline(s, method = "SNIP", iterations = 100)
s <- calibrateIntensity(s, method = "TIC")
n <- length(s)
x <- mass(s[[1]])
stopifnot(all(sapply(s, function(sp) identical(mass(sp), x))))

# The preprocessed table: m/z, then one column per spectrum.
tab <- data.frame(mz = f17(x))
for (i in seq_len(n)) tab[[paste0("s", i)]] <- f17(intensity(s[[i]]))
put(tab, "spectra.csv")

classes <- rep(rep(c("control", "cancer"), each = 4), 2)
peaks <- detectPeaks(s, method = "MAD", halfWindowSize = 20, SNR = 3)
put(do.call(rbind, lapply(seq_len(n), function(i)
    data.frame(spectrum = i, mz = f17(mass(peaks[[i]])),
               intensity = f17(intensity(peaks[[i]])), snr = f17(snr(peaks[[i]]))))),
    "peaks.csv")

bins <- binPeaks(peaks, method = "strict", tolerance = 0.002)
masses <- function(p) do.call(rbind, lapply(seq_len(n), function(i)
    data.frame(spectrum = rep(i, length(p[[i]])), mz = f17(mass(p[[i]])))))
put(masses(bins), "bins.csv")
# Relaxed: each peak with its intensity, and the columns intensityMatrix makes of them.
relaxed <- binPeaks(peaks, method = "relaxed", tolerance = 0.002)
put(do.call(rbind, lapply(seq_len(n), function(i)
    data.frame(spectrum = rep(i, length(relaxed[[i]])), mz = f17(mass(relaxed[[i]])),
               intensity = f17(intensity(relaxed[[i]]))))), "bins_relaxed.csv")
put(data.frame(mz = f17(attr(intensityMatrix(relaxed), "mass"))), "relaxed_mz.csv")
put(masses(filterPeaks(bins, minFrequency = 0.25, labels = classes)), "filtered_own.csv")
merged <- filterPeaks(bins, minFrequency = 0.25, labels = classes, mergeWhitelists = TRUE)
put(masses(merged), "filtered_merged.csv")

m <- intensityMatrix(merged, s)
mt <- as.data.frame(matrix(f17(m), nrow = nrow(m)))
names(mt) <- paste0("b", seq_len(ncol(m)))
put(cbind(data.frame(row = seq_len(n)), mt), "matrix.csv")
put(data.frame(mz = f17(attr(m, "mass"))), "matrix_mz.csv")

# The tests per column: the two classes, x = control (the first class in spectrum order);
# three classes for the k-sample tests; and the same on a copy rounded to one significant digit,
# whose ties send wilcox.test to its normal approximation.
classes3 <- c("a", "b", "c")[(seq_len(n) - 1) %% 3 + 1]
tied <- signif(m, 1)
tt <- as.data.frame(matrix(f17(tied), nrow = nrow(tied)))
names(tt) <- paste0("b", seq_len(ncol(tied)))
put(cbind(data.frame(row = seq_len(n)), tt), "matrix_tied.csv")
tests <- function(mat) {
    res <- lapply(seq_len(ncol(mat)), function(j) {
        v <- mat[, j]
        a <- v[classes == "control"]; b <- v[classes == "cancer"]
        t <- t.test(a, b)
        w <- suppressWarnings(wilcox.test(a, b))
        k2 <- kruskal.test(v, factor(classes))
        k3 <- kruskal.test(v, factor(classes3))
        o3 <- oneway.test(v ~ factor(classes3), var.equal = TRUE)
        a3 <- summary(aov(v ~ factor(classes3)))[[1]]
        data.frame(t = f17(t$statistic), t_df = f17(t$parameter), t_p = f17(t$p.value),
                   w = f17(w$statistic), w_p = f17(w$p.value),
                   k2 = f17(k2$statistic), k2_p = f17(k2$p.value),
                   k3 = f17(k3$statistic), k3_p = f17(k3$p.value),
                   f3 = f17(o3$statistic), f3_p = f17(o3$p.value),
                   aov3_p = f17(a3[["Pr(>F)"]][1]), t_p_num = t$p.value)
    })
    d <- do.call(rbind, res)
    d$t_bh <- f17(p.adjust(d$t_p_num, "BH"))
    d$t_bonferroni <- f17(p.adjust(d$t_p_num, "bonferroni"))
    d$t_p_num <- NULL
    d
}
put(tests(m), "tests.csv")
put(tests(tied), "tests_tied.csv")

p <- prcomp(m, center = TRUE, scale. = TRUE)
put(data.frame(sdev = f17(p$sdev)), "pca_sdev.csv")
sc <- as.data.frame(matrix(f17(p$x), nrow = nrow(p$x)))
put(sc, "pca_scores.csv")
