// Product registration, run when the library is loaded.
