#pragma once

// Every allocation of the benchmark binary is counted, so hot-path helpers can prove they
// make none. Kept in its own file: the replaced operators must not be inlined into callers.
long allocationCount();
