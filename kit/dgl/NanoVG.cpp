// DGL::NanoVG (being written)
