// Compiles the GoogleTest header once; every test target reuses it.
