# Named byte blobs compiled into the program; filled in with the resource registry.
