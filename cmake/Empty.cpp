// A library needs at least one source file, even while its folder holds none.
