// Anchor of the generator library, so it links before the first generator exists.
namespace bench_gen { void anchor() {} }
