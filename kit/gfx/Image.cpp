// kit_gfx: Image (being written)
