// kit_gfx: Raster (being written)
