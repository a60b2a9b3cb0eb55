// Video addresses the editor turns into players. The services' hosts are build settings.
export const VIDEO_HOSTS = {
  youtube: ["youtube.com", "www.youtube.com", "m.youtube.com"],
  youtubeShort: ["youtu.be"],
  youtubePlayer: "https://www.youtube-nocookie.com/embed/",
  vimeo: ["vimeo.com", "www.vimeo.com"],
  vimeoPlayer: "https://player.vimeo.com/video/",
};

/** The player address of a YouTube or Vimeo video address, or "" for anything else. */
export function videoPlayerUrl(value, hosts = VIDEO_HOSTS) {
  let url;
  try {
    url = new URL(String(value ?? "").trim());
  } catch {
    return "";
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return "";
  const host = url.hostname.toLowerCase();
  const id = (v) => (/^[A-Za-z0-9_-]{6,20}$/.test(v || "") ? v : "");
  if (hosts.youtube.includes(host) && url.pathname === "/watch") {
    const v = id(url.searchParams.get("v"));
    return v ? `${hosts.youtubePlayer}${v}` : "";
  }
  if (hosts.youtubeShort.includes(host)) {
    const v = id(url.pathname.slice(1));
    return v ? `${hosts.youtubePlayer}${v}` : "";
  }
  if (hosts.vimeo.includes(host)) {
    const m = /^\/(\d{1,12})\/?$/.exec(url.pathname);
    return m ? `${hosts.vimeoPlayer}${m[1]}` : "";
  }
  return "";
}
