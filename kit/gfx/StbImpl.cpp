// kit_gfx: StbImpl (being written)
