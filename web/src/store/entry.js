import { installLocalApi } from "./adapter.js";

installLocalApi(window);
