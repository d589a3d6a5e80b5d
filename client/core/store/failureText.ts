/** "{name}: {message}", so an ApiError reads "ApiError: API error 404: Not found". */
export function failureText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return `Error: ${String(error)}`;
}
