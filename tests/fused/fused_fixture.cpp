// A product added without rounding in between, compiled with contraction on,
// so the check must find the fused instruction here (and fail).
#if defined(__x86_64__)
__attribute__((target("fma")))
#endif
double FusedFixture(double a, double b, double c) {
    return a * b + c;
}
