// kit_gfx: Font (being written)
