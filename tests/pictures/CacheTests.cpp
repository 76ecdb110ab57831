// placeholder while the decode tests settle
